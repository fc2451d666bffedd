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

// Readers take regular files only: a FIFO would hang them and a device or a
// directory is no text; those fail with NotAFileError (errors.h), never waiting.
// Reads the whole file, but never more than readAtMost bytes (a caller that
// allows n bytes asks for n + 1 and refuses a longer file).
bool FileReadAll(const std::u16string& path, std::string& content, size_t readAtMost = SIZE_MAX);
// Reading piece by piece, for a file that need not fit in memory (the send log).
intptr_t FileOpenRead(const std::u16string& path);  // -1 on failure
bool FileRead(intptr_t file, char* buffer, size_t size, size_t& got);  // got 0 at the end
void FileClose(intptr_t file);
// Writes the content to a temporary file beside path, then replaces path with it
// in one step, so an earlier file stays intact when writing fails. A path that is
// a symbolic link is replaced at the link's target (the link stays; a dangling
// link gets its target made); a file's owner, group and mode are kept. What is
// no regular file (a device, a FIFO, a socket, a folder), also at a link's end
// and also one put there while the save wrote, is never replaced: false with
// NotAFileError, nothing changed. A temporary file left by a save that was
// killed is removed by the next save of that name.
bool FileReplaceAll(const std::u16string& path, const std::string& content);
// Appending under the file's advisory lock (flock, LockFileEx), which every
// writer of the file takes for each piece of whole lines it appends and
// releases at once: while it is held nobody else appends.
struct TFileAppend {
    intptr_t File = -1;
    int64_t Before = -1;  // the file's length when the lock was taken; -1 for a pipe or device
};
// Opens the file for appending (created when absent) and takes its lock.
// Never hangs on a FIFO that nobody reads: that, a directory and a socket are
// refused (a pipe that is read is taken, as a device is). With busy given it
// never waits: when another program holds the lock it returns false with
// *busy set and nothing open; without it, it waits for the lock.
bool FileAppendBegin(const std::u16string& path, TFileAppend& held, bool* busy = nullptr);
// Appends content; all or nothing: after a short write (a full disk) the
// file is cut back to its length before this piece, as long as nothing came
// after the piece's bytes (a writer that does not see this lock).
bool FileAppendWrite(TFileAppend& held, const std::string& content);
// Whether the file takes bytes more now: false with the reason (no space
// left, the file-size limit) when it would refuse them. Where the system
// cannot say, true.
bool FileAppendRoom(const TFileAppend& held, size_t bytes);
// Releases the lock and closes; false when closing failed (the data may be lost).
bool FileAppendEnd(TFileAppend& held);
// Begin, write, end in one call.
bool FileAppend(const std::u16string& path, const std::string& content);
// Whether FileAppendBegin would take the path, without creating or locking
// anything: a missing file is taken (appending creates it).
bool FileAppendCheck(const std::u16string& path);

// The running executable's full path.
std::u16string ExecutablePath();

}  // namespace platform
