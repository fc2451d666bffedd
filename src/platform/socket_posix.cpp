// TCP sockets on POSIX: getaddrinfo, non-blocking connect, poll.
#include "platform/socket.h"
#include "platform/socket_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Opens, connects and listens on TCP sockets and moves bytes over them, with each wait done in
// poll so that it can end. Connecting and accepting poll inside ClockWait, which bounds them in
// tick time; sending and SocketWaitReadable hand poll their limit directly. SocketConnect resolves
// the host once, then gives each address to ConnectOne with whatever time is left. No state is
// shared between calls: a handle is the descriptor itself, widened, and belongs to the caller
// until SocketClose.
int Fd(SocketHandle s) { return static_cast<int>(s); }

// F_SETFL replaces the whole flag set, so the flags present are read first and kept.
bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Waits for events on fd; the result of poll, the events in revents.
int PollFor(int fd, short events, uint32_t ms, short& revents) {
    pollfd p{fd, events, 0};
    // A negative time-out makes poll wait forever: 0xFFFFFFFF cast to int would be -1, so anything
    // above 0x7FFFFFFF is cut to it.
    const int ready = ::poll(&p, 1, ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms));
    revents = p.revents;
    return ready;
}

// One address: a connection within timeoutMs, or the reason there is none.
TSocketConnectState ConnectOne(const addrinfo& a, uint32_t timeoutMs, int& fd, uint32_t& code) {
    fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0 || !SetNonBlocking(fd)) {
        code = static_cast<uint32_t>(errno);
        if (fd >= 0) ::close(fd);
        fd = -1;
        return TSocketConnectState::Failed;
    }
    int rc;
    do rc = ::connect(fd, a.ai_addr, a.ai_addrlen);
    while (rc != 0 && errno == EINTR);
    int error = rc == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        bool failed = false;
        const bool done = ClockWait(timeoutMs, [fd, &failed](uint32_t ms) {
            short revents = 0;
            const int ready = PollFor(fd, POLLOUT, std::min(ms, SocketWakeMs), revents);
            if (ready < 0 && errno != EINTR) return failed = true, TWaitState::Failed;
            return ready > 0 ? TWaitState::Ready : TWaitState::NotYet;
        });
        if (!done) {
            error = failed ? errno : TerminationRequested() ? EINTR : ETIMEDOUT;
        } else {
            socklen_t size = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        }
    }
    if (error != 0) {
        ::close(fd);
        fd = -1;
        code = static_cast<uint32_t>(error);
        if (error == ECONNREFUSED) return TSocketConnectState::Refused;
        if (error == ETIMEDOUT) return TSocketConnectState::TimedOut;
        return TSocketConnectState::Failed;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return TSocketConnectState::Connected;
}

}  // namespace

// An address as text: "127.0.0.1", "::1".
static std::string AddressText(const addrinfo& a) {
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(a.ai_addr, a.ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return "?";
    return text;
}

TSocketConnect SocketConnect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
    TSocketConnect result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        result.State = rc == EAI_SYSTEM ? TSocketConnectState::Failed : TSocketConnectState::HostUnknown;
        result.Code = static_cast<uint32_t>(errno);
        result.Detail = ::gai_strerror(rc);
        return result;
    }
    std::vector<const addrinfo*> addresses;
    for (const addrinfo* a = found; a; a = a->ai_next) addresses.push_back(a);
    result = SocketConnectInTurn(addresses.size(), timeoutMs,
                                 [&](size_t i, uint32_t ms, SocketHandle& s, uint32_t& code, std::string& address) {
                                     address = AddressText(*addresses[i]);
                                     int fd = -1;
                                     const TSocketConnectState state = ConnectOne(*addresses[i], ms, fd, code);
                                     s = fd;
                                     return state;
                                 });
    ::freeaddrinfo(found);
    return result;
}

uint32_t SocketStallError() { return ETIMEDOUT; }

bool SocketSend(SocketHandle s, const uint8_t* data, size_t count, uint32_t stallMs) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::send(Fd(s), data + done, count - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR && !TerminationRequested()) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // No room: wait for some, up to stallMs, waking for a stop.
        bool failed = false;
        const bool room = ClockWait(stallMs, [s, &failed](uint32_t ms) {
            short revents = 0;
            const int ready = PollFor(Fd(s), POLLOUT, std::min(ms, SocketWakeMs), revents);
            if (ready < 0 && errno != EINTR) return failed = true, TWaitState::Failed;
            return ready > 0 ? TWaitState::Ready : TWaitState::NotYet;
        });
        if (!room) {
            if (!failed) errno = TerminationRequested() ? EINTR : ETIMEDOUT;
            return false;
        }
    }
    return true;
}

bool SocketReceive(SocketHandle s, uint8_t* buffer, size_t size, size_t& got, bool& closed) {
    got = 0;
    closed = false;
    for (;;) {
        // size must be above 0, since a result of 0 is read as the peer's end of the connection.
        const ssize_t n = ::recv(Fd(s), buffer, size, 0);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            closed = true;
            return true;
        }
        if (errno == EINTR) continue;
        // Nothing waiting counts as success, with got 0 and closed false.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

TWaitState SocketWaitReadable(SocketHandle s, uint32_t timeoutMs) {
    short revents = 0;
    const int ready = PollFor(Fd(s), POLLIN, std::min(timeoutMs, SocketWakeMs), revents);
    if (ready < 0) return errno == EINTR ? TWaitState::NotYet : TWaitState::Failed;
    // A hang-up or an error is something to receive too: recv tells which.
    return ready > 0 ? TWaitState::Ready : TWaitState::NotYet;
}

void SocketClose(SocketHandle s) {
    if (s != InvalidSocket) ::close(Fd(s));
}

bool SocketListen(const std::string& host, uint16_t port, int backlog, SocketHandle& s, uint16_t& bound) {
    s = InvalidSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        // getaddrinfo reports through its return value, so errno is set here for LastError().
        errno = EADDRNOTAVAIL;
        return false;
    }
    // Only the first address found is listened on.
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    // SO_REUSEADDR has to come before bind; it lets a restarted listener take a port whose old
    // connections are still in TIME_WAIT.
    bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, backlog) == 0 && SetNonBlocking(fd);
    ::freeaddrinfo(found);
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    // With port 0 the system picks the port, so it is asked which one was bound.
    ok = ok && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (!ok) {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        errno = saved;
        return false;
    }
    // The port field sits at a place given by the family and is in network byte order.
    bound = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                : reinterpret_cast<sockaddr_in&>(address).sin_port);
    s = fd;
    return true;
}

bool SocketAccept(SocketHandle listener, uint32_t timeoutMs, SocketHandle& client) {
    client = InvalidSocket;
    const bool ready = ClockWait(timeoutMs, [listener](uint32_t ms) {
        short revents = 0;
        const int n = PollFor(Fd(listener), POLLIN, std::min(ms, SocketWakeMs), revents);
        if (n < 0 && errno != EINTR) return TWaitState::Failed;
        return n > 0 ? TWaitState::Ready : TWaitState::NotYet;
    });
    if (!ready) return false;
    const int fd = ::accept(Fd(listener), nullptr, nullptr);
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    SetNonBlocking(fd);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client = fd;
    return true;
}

}  // namespace platform
