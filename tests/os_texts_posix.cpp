// The system's words for the tests' failures on POSIX: strerror's.
#include "os_texts.h"

#include <cerrno>

#include "platform/errors.h"

std::string MissingFileText() { return platform::SysErrorMessage(ENOENT); }
std::string MissingFolderText() { return platform::SysErrorMessage(ENOENT); }
std::string FolderAsFileText() { return platform::SysErrorMessage(EISDIR); }
