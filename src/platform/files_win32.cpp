// Whole-file operations on Windows, on UTF-16 paths.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A NUL would cut the path short and name another file: such a path names none.
bool IsUsablePath(const std::u16string& path) {
    if (path.find(u'\0') == std::u16string::npos && !path.empty()) return true;
    ::SetLastError(path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
    return false;
}

// Writes everything; WriteFile on a disk file may write less than asked.
bool WriteAll(HANDLE file, const std::string& content) {
    size_t done = 0;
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

// Closes the handle keeping the error of an earlier failure.
void CloseKeepingError(HANDLE file) {
    const DWORD saved = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(saved);
}

void DeleteKeepingError(const std::u16string& path) {
    const DWORD saved = ::GetLastError();
    ::DeleteFileW(Wide(path));
    ::SetLastError(saved);
}

}  // namespace

char16_t PathDelimiter() { return u'\\'; }

bool FileReadAll(const std::u16string& path, std::string& content) {
    content.clear();
    if (!IsUsablePath(path)) return false;
    const HANDLE file = ::CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            CloseKeepingError(file);
            return false;
        }
        if (got == 0) break;
        content.append(buffer, got);
    }
    return ::CloseHandle(file) != 0;
}

bool FileReplaceAll(const std::u16string& path, const std::string& content) {
    if (!IsUsablePath(path)) return false;
    // The temporary file lives beside the target so the move is a rename on one volume.
    std::u16string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        const std::string suffix =
            ".tmp" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(::GetTickCount() + attempt);
        temp = path + std::u16string(suffix.begin(), suffix.end());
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
        !::MoveFileExW(Wide(temp), Wide(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteKeepingError(temp);
        return false;
    }
    return true;
}

bool FileAppend(const std::u16string& path, const std::string& content) {
    if (!IsUsablePath(path)) return false;
    const HANDLE file = ::CreateFileW(Wide(path), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!WriteAll(file, content)) {
        CloseKeepingError(file);
        return false;
    }
    return ::CloseHandle(file) != 0;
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
