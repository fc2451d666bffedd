// Whole-file and directory operations for the text files of the system.
// Paths are UTF-16; each failure returns false with the reason in LastError().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// '/' on POSIX, '\\' on Windows.
char16_t PathDelimiter();

// The path that stands for standard input where a file is read ("dov show -"):
// no path the programs make is "-", which names a file only with a folder before it.
inline constexpr char16_t StandardInputPath[] = u"-";

// Reads the whole file, but never more than readAtMost bytes (a caller that
// allows n bytes asks for n + 1 and refuses a longer file; /dev/zero ends).
bool FileReadAll(const std::u16string& path, std::string& content, size_t readAtMost = SIZE_MAX);
// Reading piece by piece, for a file that need not fit in memory (the send log).
intptr_t FileOpenRead(const std::u16string& path);  // -1 on failure
bool FileRead(intptr_t file, char* buffer, size_t size, size_t& got);  // got 0 at the end
void FileClose(intptr_t file);
// Writes the content to a temporary file beside path, then replaces path with it
// in one step, so an earlier file stays intact when writing fails. A path that is
// a symbolic link is replaced at the link's target (the link stays); a file's
// owner, group and mode are kept. A temporary file left by a save that was
// killed is removed by the next save of that name.
bool FileReplaceAll(const std::u16string& path, const std::string& content);
// Appends to the file, creating it when absent; opened and closed in this call.
// All or nothing: after a short write the file is cut back to its earlier length.
bool FileAppend(const std::u16string& path, const std::string& content);

// The running executable's full path.
std::u16string ExecutablePath();

}  // namespace platform
