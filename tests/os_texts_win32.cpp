// The system's words for the tests' failures on Windows: FormatMessage's for
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and ERROR_ACCESS_DENIED (a folder
// opened as a file is refused access).
#include "os_texts.h"

#include <windows.h>

#include "platform/errors.h"

std::string MissingFileText() { return platform::SysErrorMessage(ERROR_FILE_NOT_FOUND); }
std::string MissingFolderText() { return platform::SysErrorMessage(ERROR_PATH_NOT_FOUND); }
std::string FolderAsFileText() { return platform::SysErrorMessage(ERROR_ACCESS_DENIED); }
