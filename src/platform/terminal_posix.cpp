// The terminal on POSIX: isatty, openpty and signal handlers.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/utf8.h"

namespace platform {

namespace {

volatile std::sig_atomic_t Terminating = 0;

void OnTerminationSignal(int) { Terminating = 1; }

}  // namespace

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool PseudoTerminalOpen(TPseudoTerminal& pty) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &t);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    pty.Master = master;
    pty.Slave = slave;
    pty.SlavePath = Utf8ToUtf16(name);
    return true;
}

bool PseudoTerminalRead(const TPseudoTerminal& pty, uint8_t* buffer, size_t size, uint32_t timeoutMs, size_t& got) {
    got = 0;
    pollfd p{static_cast<int>(pty.Master), POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeoutMs));
    if (ready < 0) return errno == EINTR;  // a signal: the caller looks at the request
    if (ready == 0) return true;
    const ssize_t n = read(static_cast<int>(pty.Master), buffer, size);
    if (n > 0) {
        got = static_cast<size_t>(n);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

bool PseudoTerminalWrite(const TPseudoTerminal& pty, const uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(static_cast<int>(pty.Master), data + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{static_cast<int>(pty.Master), POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

void PseudoTerminalClose(TPseudoTerminal& pty) {
    if (pty.Master >= 0) close(static_cast<int>(pty.Master));
    if (pty.Slave >= 0) close(static_cast<int>(pty.Slave));
    pty.Master = pty.Slave = -1;
}

void TerminationRequestCatch() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool TerminationRequested() { return Terminating != 0; }

}  // namespace platform
