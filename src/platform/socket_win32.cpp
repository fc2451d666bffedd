// TCP sockets on Windows: Winsock 2, non-blocking sockets and select().
#include "platform/socket.h"
#include "platform/socket_connect.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <vector>

#include "platform/errors.h"
#include "platform/terminal.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// Winsock is started once, on first use, for the life of the program.
bool WinsockReady() {
    // The local static makes the start-up call once even when threads meet here, and keeps the
    // answer, so a failed start is not tried again.
    static const bool ready = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SOCKET Sock(SocketHandle s) { return static_cast<SOCKET>(s); }

// The last Winsock error as the thread's last error.
void KeepSocketError() { ::SetLastError(static_cast<DWORD>(::WSAGetLastError())); }

bool SetNonBlocking(SOCKET s) {
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}

// select() on one socket for reading or writing (errors count as ready), for
// SocketWakeMs at most (a stop does not interrupt select); its result.
int SelectOne(SOCKET s, bool write, uint32_t ms) {
    ms = std::min(ms, SocketWakeMs);
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(s, &set);
    FD_SET(s, &errors);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    return ::select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &limit);
}

TSocketConnectState ConnectOne(const ADDRINFOW& a, uint32_t timeoutMs, SOCKET& s, uint32_t& code) {
    s = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
    if (s == INVALID_SOCKET || !SetNonBlocking(s)) {
        code = static_cast<uint32_t>(::WSAGetLastError());
        if (s != INVALID_SOCKET) ::closesocket(s);
        s = INVALID_SOCKET;
        return TSocketConnectState::Failed;
    }
    int error = ::connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) == 0 ? 0 : ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
        const SOCKET sock = s;
        const bool done = ClockWait(timeoutMs, [sock](uint32_t ms) {
            const int ready = SelectOne(sock, true, ms);
            if (ready == SOCKET_ERROR) return TWaitState::Failed;
            return ready > 0 ? TWaitState::Ready : TWaitState::NotYet;
        });
        if (!done) {
            error = TerminationRequested() ? WSAEINTR : WSAETIMEDOUT;
        } else {
            int size = sizeof error;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
                error = ::WSAGetLastError();
        }
    }
    if (error != 0) {
        ::closesocket(s);
        s = INVALID_SOCKET;
        code = static_cast<uint32_t>(error);
        if (error == WSAECONNREFUSED) return TSocketConnectState::Refused;
        if (error == WSAETIMEDOUT) return TSocketConnectState::TimedOut;
        return TSocketConnectState::Failed;
    }
    BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return TSocketConnectState::Connected;
}

// getaddrinfo on the host text; 0 or the Winsock error.
int Resolve(const std::string& host, uint16_t port, bool passive, ADDRINFOW*& found) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    const std::u16string host16 = Utf8ToUtf16(host);
    const std::u16string port16 = Utf8ToUtf16(std::to_string(port));
    // wchar_t is 16 bits wide on Windows, so the UTF-16 text can be passed through a cast. On
    // success the caller owns the list in found and must free it with FreeAddrInfoW.
    return ::GetAddrInfoW(reinterpret_cast<const wchar_t*>(host16.c_str()),
                          reinterpret_cast<const wchar_t*>(port16.c_str()), &hints, &found);
}

}  // namespace

// An address as text: "127.0.0.1", "::1".
static std::string AddressText(const ADDRINFOW& a) {
    wchar_t text[NI_MAXHOST] = {};
    if (::GetNameInfoW(a.ai_addr, static_cast<socklen_t>(a.ai_addrlen), text, NI_MAXHOST, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
}

TSocketConnect SocketConnect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
    TSocketConnect result;
    if (!WinsockReady()) {
        result.Code = static_cast<uint32_t>(::WSAGetLastError());
        return result;
    }
    ADDRINFOW* found = nullptr;
    const int rc = Resolve(host, port, false, found);
    if (rc != 0) {
        result.State = TSocketConnectState::HostUnknown;
        result.Code = static_cast<uint32_t>(rc);
        result.Detail = SysErrorMessage(static_cast<uint32_t>(rc));
        return result;
    }
    std::vector<const ADDRINFOW*> addresses;
    for (const ADDRINFOW* a = found; a; a = a->ai_next) addresses.push_back(a);
    result = SocketConnectInTurn(addresses.size(), timeoutMs,
                                 [&](size_t i, uint32_t ms, SocketHandle& s, uint32_t& code, std::string& address) {
                                     address = AddressText(*addresses[i]);
                                     SOCKET sock = INVALID_SOCKET;
                                     const TSocketConnectState state = ConnectOne(*addresses[i], ms, sock, code);
                                     s = static_cast<SocketHandle>(sock);
                                     return state;
                                 });
    ::FreeAddrInfoW(found);
    return result;
}

uint32_t SocketStallError() { return WSAETIMEDOUT; }

bool SocketSend(SocketHandle s, const uint8_t* data, size_t count, uint32_t stallMs) {
    size_t done = 0;
    while (done < count) {
        const int n = ::send(Sock(s), reinterpret_cast<const char*>(data + done), static_cast<int>(count - done), 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return KeepSocketError(), false;
        // No room: wait for some, up to stallMs, waking for a stop.
        bool failed = false;
        const bool room = ClockWait(stallMs, [s, &failed](uint32_t ms) {
            const int ready = SelectOne(Sock(s), true, ms);
            if (ready == SOCKET_ERROR) return failed = true, TWaitState::Failed;
            return ready > 0 ? TWaitState::Ready : TWaitState::NotYet;
        });
        if (failed) return KeepSocketError(), false;
        if (!room) {
            ::SetLastError(TerminationRequested() ? WSAEINTR : WSAETIMEDOUT);
            return false;
        }
    }
    return true;
}

// Does not wait for data on a non-blocking socket. True covers three cases: got above 0 for data,
// closed for the peer's orderly end, and neither when nothing has come yet.
bool SocketReceive(SocketHandle s, uint8_t* buffer, size_t size, size_t& got, bool& closed) {
    got = 0;
    closed = false;
    const int n = ::recv(Sock(s), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    if (n > 0) {
        got = static_cast<size_t>(n);
        return true;
    }
    if (n == 0) {
        closed = true;
        return true;
    }
    if (::WSAGetLastError() == WSAEWOULDBLOCK) return true;
    KeepSocketError();
    return false;
}

TWaitState SocketWaitReadable(SocketHandle s, uint32_t timeoutMs) {
    const int ready = SelectOne(Sock(s), false, timeoutMs);
    if (ready == SOCKET_ERROR) return KeepSocketError(), TWaitState::Failed;
    return ready > 0 ? TWaitState::Ready : TWaitState::NotYet;
}

void SocketClose(SocketHandle s) {
    if (s != InvalidSocket) ::closesocket(Sock(s));
}

bool SocketListen(const std::string& host, uint16_t port, int backlog, SocketHandle& s, uint16_t& bound) {
    s = InvalidSocket;
    if (!WinsockReady()) return KeepSocketError(), false;
    ADDRINFOW* found = nullptr;
    const int rc = Resolve(host, port, true, found);
    if (rc != 0) {
        ::SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    // Only the first address found is listened on.
    SOCKET sock = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    bool ok = sock != INVALID_SOCKET && ::bind(sock, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
              ::listen(sock, backlog) == 0 && SetNonBlocking(sock);
    ::FreeAddrInfoW(found);
    sockaddr_storage address{};
    int size = sizeof address;
    ok = ok && ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (!ok) {
        KeepSocketError();
        // Kept across closesocket(), which could replace the error the caller is to read.
        const DWORD saved = ::GetLastError();
        if (sock != INVALID_SOCKET) ::closesocket(sock);
        ::SetLastError(saved);
        return false;
    }
    // Read back from the socket because port 0 lets the system choose one; the address holds it in
    // network byte order, hence ntohs.
    bound = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                : reinterpret_cast<sockaddr_in&>(address).sin_port);
    s = static_cast<SocketHandle>(sock);
    return true;
}

bool SocketAccept(SocketHandle listener, uint32_t timeoutMs, SocketHandle& client) {
    client = InvalidSocket;
    const bool ready = ClockWait(timeoutMs, [listener](uint32_t ms) {
        const int n = SelectOne(Sock(listener), false, ms);
        if (n == SOCKET_ERROR) return TWaitState::Failed;
        return n > 0 ? TWaitState::Ready : TWaitState::NotYet;
    });
    if (!ready) return false;
    const SOCKET s = ::accept(Sock(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return KeepSocketError(), false;
    // SocketSend and SocketReceive count on WSAEWOULDBLOCK instead of a call that blocks, so the
    // client socket needs this mode too.
    SetNonBlocking(s);
    BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    client = static_cast<SocketHandle>(s);
    return true;
}

}  // namespace platform
