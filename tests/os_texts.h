// The system's own words for the failures the tests provoke, from its error
// table: the reason a message must carry differs by OS ("No such file or
// directory" on Linux, "File not found." on Windows). One file per OS
// (os_texts_posix.cpp, os_texts_win32.cpp), picked by the build.
#pragma once

#include <string>

// Opening a file that is not in an existing folder.
std::string MissingFileText();
// Opening or creating a file in a folder that does not exist.
std::string MissingFolderText();
// Opening a folder as if it were a file.
std::string FolderAsFileText();
