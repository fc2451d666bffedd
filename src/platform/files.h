// Whole-file and directory operations for the text files of the system.
// Paths are UTF-16; each failure returns false with the reason in LastError().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// '/' on POSIX, '\\' on Windows.
char16_t PathDelimiter();

// Reads the whole file.
bool FileReadAll(const std::u16string& path, std::string& content);
// Writes the content to a temporary file beside path, then replaces path with it
// in one step, so an earlier file stays intact when writing fails.
bool FileReplaceAll(const std::u16string& path, const std::string& content);
// Appends to the file, creating it when absent; opened and closed in this call.
bool FileAppend(const std::u16string& path, const std::string& content);

// The running executable's full path.
std::u16string ExecutablePath();

}  // namespace platform
