// Whole-file operations on Windows, on UTF-16 paths.
#include "platform/files.h"

#include <windows.h>

#include "platform/errors.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A NUL would cut the path short and name another file: such a path names none.
bool IsUsablePath(const std::u16string& path) {
    if (path.find(u'\0') == std::u16string::npos && !path.empty()) return true;
    ::SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return false;
}

// A file opened for reading, or a copy of standard input for "-" (closed as a file is).
// ReadFile: a pipe whose writer has closed it ends as a file does.
bool ReadSome(HANDLE file, char* buffer, DWORD ask, DWORD& got) {
    got = 0;
    if (::ReadFile(file, buffer, ask, &got, nullptr)) return true;
    return ::GetLastError() == ERROR_BROKEN_PIPE;
}

// Writes everything; WriteFile on a disk file may write less than asked.
bool WriteAll(HANDLE file, const std::string& content, size_t& done) {
    done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, content.data() + done, chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}
bool WriteAll(HANDLE file, const std::string& content) {
    size_t done = 0;
    return WriteAll(file, content, done);
}

// Closes the handle keeping the error of an earlier failure.
void CloseKeepingError(HANDLE file) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(saved);
}

// Opens a file for reading and refuses what is no disk file (a pipe, a
// console, NUL, COM1): a reader would wait on it or read it for ever.
HANDLE OpenRegularForReading(const std::u16string& path) {
    // "-": standard input, whatever it is (a pipe, a console, a file).
    if (path == StandardInputPath) {
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_INPUT_HANDLE), ::GetCurrentProcess(), &copy, 0,
                               FALSE, DUPLICATE_SAME_ACCESS))
            return INVALID_HANDLE_VALUE;
        return copy;
    }
    if (!IsUsablePath(path)) return INVALID_HANDLE_VALUE;
    // A folder fails to open with the system's own "Access is denied".
    const HANDLE file = ::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    const DWORD type = ::GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        ::SetLastError(NotAFileError(type == FILE_TYPE_PIPE ? TNotAFile::Fifo : TNotAFile::Device));
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

void DeleteKeepingError(const std::u16string& path) {
    const DWORD saved = ::GetLastError();
    ::DeleteFileW(Wide(path));
    ::SetLastError(saved);
}

// The folder of a path, ending with its delimiter, and its last component.
size_t NameStart(const std::u16string& path) {
    const auto at = path.find_last_of(u"\\/:");
    return at == std::u16string::npos ? 0 : at + 1;
}

// The file a symbolic link leads to, so the save replaces the target and the
// link stays; the path itself when it is no link (or the target is absent).
std::u16string LinkTarget(const std::u16string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    const HANDLE file = ::CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::u16string target(32768, u'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(file, reinterpret_cast<wchar_t*>(target.data()),
                                                static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    ::CloseHandle(file);
    if (n == 0 || n >= target.size()) return path;
    target.resize(n);
    return target;
}

// Temporary files of a save are NAME.~XXXXXX beside the file, NAME cut so the
// whole stays within the 255 characters a name may have.
constexpr size_t TempSuffixLength = 8;
std::u16string TempStem(const std::u16string& path) {
    const size_t at = NameStart(path);
    size_t keep = std::min<size_t>(path.size() - at, 255 - TempSuffixLength);
    // Not between the two halves of a character beyond U+FFFF.
    if (keep > 0 && at + keep < path.size() && path[at + keep] >= 0xDC00 && path[at + keep] <= 0xDFFF) --keep;
    return path.substr(0, at + keep) + u".~";
}

// Removes what a killed save of this stem left behind; a save in progress
// holds its file without sharing, so deleting it fails and it stays.
void RemoveStaleTempFiles(const std::u16string& stem) {
    const DWORD saved = ::GetLastError();
    WIN32_FIND_DATAW found{};
    const std::u16string pattern = stem + u"??????";
    const HANDLE search = ::FindFirstFileW(Wide(pattern), &found);
    if (search != INVALID_HANDLE_VALUE) {
        const std::u16string folder = stem.substr(0, NameStart(stem));
        do {
            const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (name.size() != stem.size() - NameStart(stem) + TempSuffixLength - 2) continue;
            ::DeleteFileW(Wide(folder + name));
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::SetLastError(saved);
}

// Whether a save may put a file at target: nothing there yet, or a disk file.
// A pipe or a device (\\.\NUL, a link to \\.\COM1) is never replaced:
// false with what it is, and nothing is touched.
bool ReplaceableTarget(const std::u16string& target) {
    const DWORD attributes = ::GetFileAttributesW(Wide(target));
    const DWORD code = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_SUCCESS;
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    // A folder: the move refuses it with the system's own "Access is denied".
    if (code == ERROR_SUCCESS && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    // A device has no attributes to give (ERROR_BAD_DEVICE): opened, it tells what it is.
    const HANDLE file = ::CreateFileW(Wide(target), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ::SetLastError(code);
        return code == ERROR_SUCCESS;  // the move says why, if it cannot replace it
    }
    const DWORD type = ::GetFileType(file);
    ::CloseHandle(file);
    if (type == FILE_TYPE_DISK) return true;
    ::SetLastError(NotAFileError(type == FILE_TYPE_PIPE ? TNotAFile::Fifo : TNotAFile::Device));
    return false;
}

}  // namespace

char16_t PathDelimiter() { return u'\\'; }

bool FileReadAll(const std::u16string& path, std::string& content, size_t readAtMost) {
    content.clear();
    const HANDLE file = OpenRegularForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    while (content.size() < readAtMost) {
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(sizeof buffer, readAtMost - content.size()));
        if (!ReadSome(file, buffer, ask, got)) {
            CloseKeepingError(file);
            return false;
        }
        if (got == 0) break;
        content.append(buffer, got);
    }
    return ::CloseHandle(file) != 0;
}

intptr_t FileOpenRead(const std::u16string& path) {
    const HANDLE file = OpenRegularForReading(path);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

bool FileRead(intptr_t file, char* buffer, size_t size, size_t& got) {
    DWORD n = 0;
    got = 0;
    if (!ReadSome(reinterpret_cast<HANDLE>(file), buffer, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), n))
        return false;
    got = n;
    return true;
}

void FileClose(intptr_t file) {
    if (file != -1) ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool FileReplaceAll(const std::u16string& path, const std::string& content) {
    if (!IsUsablePath(path)) return false;
    const std::u16string target = LinkTarget(path);
    if (!ReplaceableTarget(target)) return false;
    // The temporary file lives beside the target so the move is a rename on one volume.
    const std::u16string stem = TempStem(target);
    RemoveStaleTempFiles(stem);
    std::u16string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06lX",
                      static_cast<unsigned long>((::GetCurrentProcessId() * 7919u + ::GetTickCount() + attempt) &
                                                 0xFFFFFFu));
        temp = stem + std::u16string(suffix, suffix + 6);
        // Not shared: a later save cannot delete it while this one writes.
        file = ::CreateFileW(Wide(temp), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!WriteAll(file, content) || !::FlushFileBuffers(file)) {
        CloseKeepingError(file);
        DeleteKeepingError(temp);
        return false;
    }
    if (!::CloseHandle(file) ||
        !::MoveFileExW(Wide(temp), Wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteKeepingError(temp);
        return false;
    }
    return true;
}

namespace {

// Write access (not append only), so that a piece can be cut back; shared
// with the other writers, who wait for the lock instead of failing to open.
HANDLE OpenForAppending(const std::u16string& path, DWORD disposition) {
    if (!IsUsablePath(path)) return INVALID_HANDLE_VALUE;
    // A folder fails to open with the system's own "Access is denied".
    return ::CreateFileW(Wide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool FileAppendBegin(const std::u16string& path, TFileAppend& held, bool* busy) {
    held = TFileAppend{};
    if (busy) *busy = false;
    const HANDLE file = OpenForAppending(path, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (::GetFileType(file) == FILE_TYPE_DISK) {
        // Windows locks are mandatory: the lock is one byte far past any log's
        // end, which every writer takes and no reader ever reads, so the log
        // stays readable while a line is held.
        OVERLAPPED lockByte{};
        lockByte.OffsetHigh = MAXDWORD;
        const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (busy ? LOCKFILE_FAIL_IMMEDIATELY : 0);
        if (!::LockFileEx(file, flags, 0, 1, 0, &lockByte)) {
            if (busy && ::GetLastError() == ERROR_LOCK_VIOLATION) *busy = true;
            CloseKeepingError(file);
            return false;
        }
        LARGE_INTEGER zero{}, before{};
        if (!::SetFilePointerEx(file, zero, &before, FILE_END)) {
            CloseKeepingError(file);
            return false;
        }
        held.Before = before.QuadPart;
    }
    held.File = reinterpret_cast<intptr_t>(file);
    return true;
}

bool FileAppendWrite(TFileAppend& held, const std::string& content) {
    const HANDLE file = reinterpret_cast<HANDLE>(held.File);
    LARGE_INTEGER zero{}, before{}, after{};
    const bool disk = held.Before >= 0 && ::SetFilePointerEx(file, zero, &before, FILE_END);
    size_t done = 0;
    if (WriteAll(file, content, done)) return true;
    // Half a line would glue the next line onto it: cut the file back, but
    // only when the file still ends with this piece's bytes.
    const DWORD saved = ::GetLastError();
    if (disk && ::GetFileSizeEx(file, &after) && after.QuadPart == before.QuadPart + static_cast<LONGLONG>(done) &&
        ::SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
        ::SetEndOfFile(file);
    ::SetLastError(saved);
    return false;
}

bool FileAppendRoom(const TFileAppend&, size_t) {
    // No file-size limit; a full disk is found when the bytes are written.
    return true;
}

bool FileAppendEnd(TFileAppend& held) {
    const HANDLE file = reinterpret_cast<HANDLE>(held.File);
    held = TFileAppend{};
    return file == reinterpret_cast<HANDLE>(intptr_t{-1}) || ::CloseHandle(file) != 0;  // closing releases the lock
}

bool FileAppend(const std::u16string& path, const std::string& content) {
    TFileAppend held;
    if (!FileAppendBegin(path, held)) return false;
    if (!FileAppendWrite(held, content)) {
        const DWORD saved = ::GetLastError();
        FileAppendEnd(held);
        ::SetLastError(saved);
        return false;
    }
    return FileAppendEnd(held);
}

bool FileAppendCheck(const std::u16string& path) {
    const HANDLE file = OpenForAppending(path, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    ::CloseHandle(file);
    return true;
}

std::u16string ExecutablePath() {
    // The buffer grows until the whole path fits (paths may exceed MAX_PATH).
    std::u16string buffer(MAX_PATH, u'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(buffer.data()),
                                             static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::u16string();
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        if (buffer.size() >= 32768) return std::u16string();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
