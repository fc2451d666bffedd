// Last error and error texts on Windows: GetLastError and FormatMessageW.
#include "platform/errors.h"

#include <windows.h>

#include "platform/utf8.h"

namespace platform {

// Keeps failure codes as plain numbers in the calling thread's Win32 last-error slot and turns
// them into text or a coarse kind. Later API calls may overwrite the slot, so a code must be read
// before any cleanup. Text and kind lookups both try the program's described codes before the
// system's.
uint32_t LastError() { return ::GetLastError(); }

// The leading :: is essential: without it the function would call itself for ever.
void SetLastError(uint32_t code) { ::SetLastError(code); }

std::string SysErrorMessage(uint32_t code) {
    if (const char* ours = NotAFileText(code)) return ours;
    if (IsDescribedError(code)) return DescribedErrorText(code);
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in text, hence the cast;
    // LocalFree must release it. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are
    // passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(code);
    std::u16string message(reinterpret_cast<const char16_t*>(text), length);
    ::LocalFree(text);
    // The system's texts end in a line end, sometimes after a blank.
    while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' '))
        message.pop_back();
    return Utf16ToUtf8(message);
}

// ErrorKind has no case for this code, so it ends as Other.
uint32_t InvalidNameError() { return ERROR_INVALID_NAME; }
uint32_t NoDataError() { return ERROR_INVALID_DATA; }
uint32_t ShortBufferError() { return ERROR_INSUFFICIENT_BUFFER; }
uint32_t InvalidHandleError() { return ERROR_INVALID_HANDLE; }
uint32_t NoMoreItemsError() { return ERROR_NO_MORE_ITEMS; }

uint32_t FileTooLargeError() { return ERROR_FILE_TOO_LARGE; }

TErrorKind ErrorKind(uint32_t code) {
    if (IsDescribedError(code)) return DescribedErrorKind(code);
    switch (code) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE: case ERROR_BAD_NETPATH:
    case ERROR_DEV_NOT_EXIST: case ERROR_BAD_UNIT:
        return TErrorKind::NotFound;
    case ERROR_ACCESS_DENIED: case ERROR_WRITE_PROTECT: case ERROR_PRIVILEGE_NOT_HELD:
        return TErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: case ERROR_BUSY:
        return TErrorKind::Busy;
    // A file over the size limit counts as NoSpace too, so FileTooLargeError() lands here.
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: case ERROR_FILE_TOO_LARGE:
        return TErrorKind::NoSpace;
    case ERROR_INVALID_HANDLE: case ERROR_GEN_FAILURE: case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_OPERATION_ABORTED: case ERROR_BAD_COMMAND: case ERROR_DEVICE_REMOVED: case ERROR_NOT_READY:
        return TErrorKind::Gone;
    default:
        return TErrorKind::Other;
    }
}

}  // namespace platform
