// Serial devices on POSIX: termios, modem-line ioctls and poll(). Handles are
// opaque numbers from a table, so 0, InvalidSerialHandle and the handle of a
// closed port never reach a file descriptor.
#include "platform/serial_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/clock.h"
#include "platform/port.h"
#include "platform/serial.h"
#include "platform/utf8.h"

namespace platform {

namespace {

TSerialSysCalls RealSysCalls() {
    TSerialSysCalls calls;
    calls.Open = [](const char* path, int flags) { return ::open(path, flags); };
    calls.Close = [](int fd) { return ::close(fd); };
    calls.Read = [](int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); };
    calls.Write = [](int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); };
    calls.Poll = [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); };
    calls.Ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); };
    calls.Flock = [](int fd, int operation) { return ::flock(fd, operation); };
    calls.TcGetAttr = [](int fd, termios* t) { return ::tcgetattr(fd, t); };
    calls.TcSetAttr = [](int fd, int when, const termios* t) { return ::tcsetattr(fd, when, t); };
    calls.TcDrain = [](int fd) { return ::tcdrain(fd); };
    calls.TcFlush = [](int fd, int queue) { return ::tcflush(fd, queue); };
    return calls;
}

TSerialSysCalls& Calls() {
    static TSerialSysCalls calls = RealSysCalls();
    return calls;
}

// How long a write may make no progress before it counts as failed: the line
// has no flow control, so a healthy port takes 79 bytes in milliseconds.
constexpr int WriteStallMs = 5000;

// A descriptor being opened: closed, keeping the errno of the failure that
// made us give up on it, unless it is released to the port that keeps it.
class TOpeningFd {
public:
    explicit TOpeningFd(int fd) : Fd(fd) {}
    ~TOpeningFd() {
        if (Fd < 0) return;
        const int saved = errno;
        Calls().Close(Fd);
        errno = saved;
    }
    TOpeningFd(const TOpeningFd&) = delete;
    TOpeningFd& operator=(const TOpeningFd&) = delete;
    int Get() const { return Fd; }
    int Release() {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }

private:
    int Fd;
};

struct TBaud {
    uint32_t Rate;
    speed_t Speed;
};
constexpr TBaud BaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool SpeedOf(uint32_t rate, speed_t& speed) {
    for (const auto& b : BaudRates)
        if (b.Rate == rate) {
            speed = b.Speed;
            return true;
        }
    return false;
}

uint32_t RateOf(speed_t speed) {
    for (const auto& b : BaudRates)
        if (b.Speed == speed) return b.Rate;
    return 0;
}

// DCB flag bits as the Win32 DCB lays them out.
constexpr uint32_t DcbBinary = 1u << 0;
constexpr uint32_t DcbParity = 1u << 1;
constexpr uint32_t DcbOutxCtsFlow = 1u << 2;
constexpr uint32_t DcbOutX = 1u << 8;
constexpr uint32_t DcbInX = 1u << 9;

// An open serial device: its descriptor and the line settings it had when
// we opened it, given back at closing (raw 115200 is for the transfer, not forever).
class TPosixSerialPort : public TPort {
public:
    TPosixSerialPort(int fd, const termios& found) : Fd(fd), Found(found) {}
    ~TPosixSerialPort() override {
        if (Fd < 0) return;
        const int saved = errno;
        Close();
        errno = saved;
    }
    TPosixSerialPort(const TPosixSerialPort&) = delete;
    TPosixSerialPort& operator=(const TPosixSerialPort&) = delete;

    bool GetState(TDCB& dcb) override {
        const int fd = Fd;
        termios t{};
        if (Calls().TcGetAttr(fd, &t) != 0) return false;
        dcb.DCBlength = sizeof(TDCB);
        dcb.BaudRate = RateOf(cfgetospeed(&t));
        uint32_t flags = DcbBinary;
        if (t.c_iflag & INPCK) flags |= DcbParity;
        if (t.c_cflag & CRTSCTS) flags |= DcbOutxCtsFlow;
        if (t.c_iflag & IXON) flags |= DcbOutX;
        if (t.c_iflag & IXOFF) flags |= DcbInX;
        dcb.Flags = flags;
        switch (t.c_cflag & CSIZE) {
        case CS5: dcb.ByteSize = 5; break;
        case CS6: dcb.ByteSize = 6; break;
        case CS7: dcb.ByteSize = 7; break;
        default: dcb.ByteSize = 8; break;
        }
        dcb.Parity = !(t.c_cflag & PARENB) ? 0 : (t.c_cflag & PARODD) ? 1 : 2;
        dcb.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
        dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
        dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
        dcb.EofChar = static_cast<char>(t.c_cc[VEOF]);
        return true;
    }

    bool SetState(const TDCB& dcb) override {
        const int fd = Fd;
        speed_t speed;
        tcflag_t size;
        switch (dcb.ByteSize) {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: errno = EINVAL; return false;
        }
        // One and a half stop bits (1) and mark or space parity have no termios form.
        if (!SpeedOf(dcb.BaudRate, speed) || dcb.Parity > 2 || (dcb.StopBits != 0 && dcb.StopBits != 2)) {
            errno = EINVAL;
            return false;
        }
        termios t{};
        if (Calls().TcGetAttr(fd, &t) != 0) return false;
        // Raw: every byte value passes unchanged both ways; parity is generated
        // but never checked, marked or stripped; no flow control of any kind.
        cfmakeraw(&t);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSIZE | PARENB | PARODD | CSTOPB);
        t.c_cflag |= CLOCAL | CREAD | size;
        if (dcb.Parity == 1) t.c_cflag |= PARENB | PARODD;
        if (dcb.Parity == 2) t.c_cflag |= PARENB;
        if (dcb.StopBits == 2) t.c_cflag |= CSTOPB;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        if (Calls().TcSetAttr(fd, TCSANOW, &t) != 0) return false;
        // tcsetattr succeeds when any part of the change took; check what the
        // driver really holds.
        termios back{};
        if (Calls().TcGetAttr(fd, &back) != 0) return false;
        const tcflag_t frame = CSIZE | PARENB | PARODD | CSTOPB;
        if ((back.c_cflag & frame) != (t.c_cflag & frame) || cfgetospeed(&back) != speed) {
            errno = EINVAL;
            return false;
        }
        return true;
    }

    bool Escape(TLineFunction function) override {
        unsigned long request;
        int line;
        switch (function) {
        case TLineFunction::SetRTS: request = TIOCMBIS; line = TIOCM_RTS; break;
        case TLineFunction::ClearRTS: request = TIOCMBIC; line = TIOCM_RTS; break;
        case TLineFunction::SetDTR: request = TIOCMBIS; line = TIOCM_DTR; break;
        case TLineFunction::ClearDTR: request = TIOCMBIC; line = TIOCM_DTR; break;
        default: errno = EINVAL; return false;
        }
        return Calls().Ioctl(Fd, request, &line) == 0;  // ENOTTY on a pseudo-terminal
    }

    bool Write(const uint8_t* data, uint32_t count, uint32_t& written) override {
        const int fd = Fd;
        written = 0;
        while (written < count) {
            const ssize_t n = Calls().Write(fd, data + written, count - written);
            if (n > 0) {
                written += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
                // The output queue is full: wait until it takes more, but not forever.
                pollfd p{fd, POLLOUT, 0};
                const int ready = Calls().Poll(&p, 1, WriteStallMs);
                if (ready < 0 && errno == EINTR) continue;
                if (ready < 0) return false;
                if (ready == 0) {
                    errno = ETIMEDOUT;
                    return false;
                }
                if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    errno = EIO;
                    return false;
                }
                continue;
            }
            return false;
        }
        // The frame has left the line when this returns, so the pause or the
        // reply wait that follows is measured from its end.
        while (Calls().TcDrain(fd) != 0)
            if (errno != EINTR) return false;
        return true;
    }

    bool PurgeInput() override {
        const int fd = Fd;
        return Calls().TcFlush(fd, TCIFLUSH) == 0;
    }

    bool Queued(uint32_t& inQueue) override {
        const int fd = Fd;
        inQueue = 0;
        int count = 0;
        if (Calls().Ioctl(fd, FIONREAD, &count) != 0) return false;
        inQueue = count > 0 ? static_cast<uint32_t>(count) : 0;
        return true;
    }

    bool ReadByte(uint8_t& byte) override {
        const int fd = Fd;
        for (;;) {
            const ssize_t n = Calls().Read(fd, &byte, 1);
            if (n == 1) return true;
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = EAGAIN;  // nothing waiting after all
            return false;
        }
    }

    bool WaitInput(uint32_t timeoutMs) override {
        const int fd = Fd;
        return ClockWait(timeoutMs, [fd](uint32_t ms) {
            pollfd p{fd, POLLIN, 0};
            const int ready = Calls().Poll(&p, 1, ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms));
            if (ready < 0) return errno == EINTR ? TWaitState::NotYet : TWaitState::Failed;
            if (ready == 0) return TWaitState::NotYet;
            // A hung-up line also reports POLLIN, but nothing can be read from it.
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                errno = (p.revents & POLLNVAL) ? EBADF : EIO;  // the device is gone
                return TWaitState::Failed;
            }
            return (p.revents & POLLIN) ? TWaitState::Ready : TWaitState::NotYet;
        });
    }

    bool LineUp() override {
        const int fd = Fd;
        pollfd p{fd, POLLIN, 0};
        int ready;
        do ready = Calls().Poll(&p, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) return false;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            errno = (p.revents & POLLNVAL) ? EBADF : EIO;  // the device is gone
            return false;
        }
        return true;
    }

    bool Close() override {
        if (Fd < 0) {
            errno = EBADF;
            return false;
        }
        const int fd = Fd;
        Fd = -1;
        // The line as we found it: a terminal named by mistake is left usable.
        // A gone device refuses this; closing goes on regardless.
        const int saved = errno;
        Calls().TcSetAttr(fd, TCSANOW, &Found);
        errno = saved;
        // The descriptor is released even when close reports EINTR; never retry.
        return Calls().Close(fd) == 0 || errno == EINTR;
    }
    intptr_t Native() const override { return Fd; }

private:
    int Fd;
    termios Found;
};

}  // namespace

TSerialSysCalls& SerialSysCalls() { return Calls(); }

void SerialSysCallsReset() { Calls() = RealSysCalls(); }

int SerialHandleFd(SerialHandle h) { return static_cast<int>(SerialNative(h)); }

std::unique_ptr<TPort> SerialDeviceOpen(const std::u16string& devicePath) {
    const std::string path = Utf16ToUtf8(devicePath);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // Non-blocking, so opening does not wait for a carrier, and neither a read
    // nor a write can hang on a device that stopped listening.
    TOpeningFd fd(Calls().Open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) return nullptr;
    termios found{};
    if (Calls().TcGetAttr(fd.Get(), &found) != 0) return nullptr;  // ENOTTY: not a terminal, so no serial port
    // Exclusive use by flock alone. The lock dies with its holder, however it
    // ends (SIGKILL too), so the next sender always gets the port. TIOCEXCL is
    // not used: root ignores it, and on a line whose far end stays open (a
    // virtual device, socat) it outlives a killed sender and refuses every
    // later one that is not root, while nothing holds the port.
    if (Calls().Flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) errno = EBUSY;
        return nullptr;
    }
    return std::make_unique<TPosixSerialPort>(fd.Release(), found);
}

std::string SerialDeviceGroup(const std::u16string& devicePath) {
    struct stat st {};
    if (::stat(Utf16ToUtf8(devicePath).c_str(), &st) != 0) return {};
    // Joining the group helps only when the group may read and write.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    group g{};
    group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(st.st_gid, &g, buffer, sizeof buffer, &found) != 0 || !found) return {};
    return found->gr_name;
}

}  // namespace platform
