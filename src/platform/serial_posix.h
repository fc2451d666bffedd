// The system calls serial_posix.cpp makes, in one table that tests may change
// to inject faults (EINTR, EAGAIN, EIO, a short write, a 0-byte read) without
// a device. POSIX only.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>

#include "platform/serial.h"

namespace platform {

struct TSerialSysCalls {
    std::function<int(const char* path, int flags)> Open;
    std::function<int(int fd)> Close;
    std::function<ssize_t(int fd, void* buffer, size_t count)> Read;
    std::function<ssize_t(int fd, const void* buffer, size_t count)> Write;
    std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> Poll;
    // ioctl with a pointer argument (the modem lines, TIOCMBIS/TIOCMBIC; FIONREAD)
    std::function<int(int fd, unsigned long request, void* argument)> Ioctl;
    std::function<int(int fd, int operation)> Flock;
    std::function<int(int fd, termios* t)> TcGetAttr;
    std::function<int(int fd, int when, const termios* t)> TcSetAttr;
    std::function<int(int fd)> TcDrain;
    std::function<int(int fd, int queue)> TcFlush;
};

// The table in use; a test replaces entries and calls SerialSysCallsReset after.
TSerialSysCalls& SerialSysCalls();
// Back to the real system calls.
void SerialSysCallsReset();
// The file descriptor behind a handle, -1 for none (tests read the line state with it).
int SerialHandleFd(SerialHandle h);

}  // namespace platform
