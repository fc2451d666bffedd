// Last error and error texts on POSIX: errno and strerror.
#include "platform/errors.h"

#include <cerrno>
#include <cstring>

namespace platform {

uint32_t LastError() { return static_cast<uint32_t>(errno); }

void SetLastError(uint32_t code) { errno = static_cast<int>(code); }

std::string SysErrorMessage(uint32_t code) {
    if (const char* ours = NotAFileText(code)) return ours;
    if (IsDescribedError(code)) return DescribedErrorText(code);
    // The version layer speaks Win32 codes, which lie far above every errno value.
    switch (code) {
    case 1812: return "The specified image file did not contain a resource section.";
    case 1813: return "The specified resource type cannot be found in the image file.";
    case 1814: return "The specified resource name cannot be found in the image file.";
    default: break;
    }
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(code);
}

uint32_t InvalidNameError() { return EINVAL; }
uint32_t NoDataError() { return ENODATA; }
uint32_t ShortBufferError() { return ENOBUFS; }
uint32_t InvalidHandleError() { return EBADF; }
uint32_t NoMoreItemsError() { return ENODEV; }

uint32_t FileTooLargeError() { return EFBIG; }

TErrorKind ErrorKind(uint32_t code) {
    if (IsDescribedError(code)) return DescribedErrorKind(code);
    switch (static_cast<int>(code)) {
    case ENOENT: case ENODEV: case ENXIO: return TErrorKind::NotFound;
    case EACCES: case EPERM: case EROFS: return TErrorKind::AccessDenied;
    case EBUSY: case EWOULDBLOCK: return TErrorKind::Busy;
    case ENOSPC: case EDQUOT: case EFBIG: return TErrorKind::NoSpace;
    case EIO: case EPIPE: case EBADF: return TErrorKind::Gone;
    case ENOTTY: return TErrorKind::NotATerminal;
    default: return TErrorKind::Other;
    }
}

}  // namespace platform
