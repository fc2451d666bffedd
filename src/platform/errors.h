// The thread's last OS error code and the system's text for a code.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The last error of a platform call (errno on POSIX, GetLastError on Windows).
uint32_t LastError();
void SetLastError(uint32_t code);
// The OS's text for the code, UTF-8, without a trailing line end.
std::string SysErrorMessage(uint32_t code);

// What kind of failure a code stands for, so that messages can give the
// operator advice without knowing the OS's codes.
// The code for a file name the system refuses (EINVAL on POSIX, ERROR_INVALID_NAME on Windows).
uint32_t InvalidNameError();
// The codes the platform's own layers (the device list, the version table) set,
// each OS's own so that SysErrorMessage describes what happened:
// no such data, as a property the device lacks (ENODATA; ERROR_INVALID_DATA),
uint32_t NoDataError();
// a buffer too short for the value (ENOBUFS; ERROR_INSUFFICIENT_BUFFER),
uint32_t ShortBufferError();
// a handle that is not or no longer valid (EBADF; ERROR_INVALID_HANDLE),
uint32_t InvalidHandleError();
// an enumeration past its last member (ENODEV; ERROR_NO_MORE_ITEMS).
uint32_t NoMoreItemsError();
// The code for a file larger than the system takes (EFBIG, ERROR_FILE_TOO_LARGE).
uint32_t FileTooLargeError();

// A path that names no regular file, refused by the file readers: codes of
// our own with bit 29 set (left to applications on Windows, far above every
// errno value), which SysErrorMessage describes.
enum class TNotAFile : uint32_t { Directory = 0x20000001, Fifo, Socket, Device };
uint32_t NotAFileError(TNotAFile kind);
// The text for such a code; nullptr for any other code.
const char* NotAFileText(uint32_t code);

// NotATerminal: a port was asked of a file that is no terminal. ConnectionLost:
// a network port's connection ended under the transfer. Refused: nothing
// listens where a network port was to connect.
enum class TErrorKind { Other, NotFound, AccessDenied, Busy, NoSpace, Gone, NotATerminal, ConnectionLost, Refused };
TErrorKind ErrorKind(uint32_t code);

// A failure the platform describes itself, in the operator's words, where the
// OS has no code that says it (a network port: the host unknown, the server
// refusing an option, another client holding the line). The code returned is
// set as the last error; SysErrorMessage gives the text and ErrorKind the kind
// until the thread describes its next failure of that kind.
uint32_t DescribedError(TErrorKind kind, const std::string& text);
// Whether code came from DescribedError; its text and kind (errors_common.cpp).
bool IsDescribedError(uint32_t code);
std::string DescribedErrorText(uint32_t code);
TErrorKind DescribedErrorKind(uint32_t code);

}  // namespace platform
