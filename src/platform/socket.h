// TCP sockets, for network ports and the simulator's listener: POSIX sockets
// (socket_posix.cpp) or Winsock (socket_win32.cpp). Every socket is
// non-blocking; waits go through the tick count, so tests run them on the
// fake clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace platform {

using SocketHandle = intptr_t;
inline constexpr SocketHandle InvalidSocket = -1;

// The longest a socket wait blocks before it looks at a termination request
// again: a stop (Ctrl+C) ends every wait within this, on systems whose waits
// a signal does not interrupt too.
inline constexpr uint32_t SocketWakeMs = 200;

enum class TSocketConnectState { Connected, HostUnknown, Refused, TimedOut, Failed, Stopped };
// One address tried: as text ("127.0.0.1", "::1"), how it ended, the OS error.
struct TSocketAttempt {
    std::string Address;
    TSocketConnectState State = TSocketConnectState::Failed;
    uint32_t Code = 0;
    uint32_t GivenMs = 0;  // the time it was given
};
struct TSocketConnect {
    TSocketConnectState State = TSocketConnectState::Failed;
    SocketHandle Socket = InvalidSocket;
    uint32_t Code = 0;   // the OS error of the last attempt (Refused, Failed)
    std::string Detail;  // the resolver's text (HostUnknown)
    std::vector<TSocketAttempt> Attempts;  // every address tried, in turn
};
// Resolves host (a name, an IPv4 address or an IPv6 address without brackets)
// and connects over TCP to port, trying each address in turn, all within
// timeoutMs of tick time: each address still to try gets an equal share of
// the time left, so one that never answers leaves the next its turn. State is
// the best of the attempts (a refusal over a time-out), Stopped on a
// termination request. The socket sends each write at once (no Nagle delay).
TSocketConnect SocketConnect(const std::string& host, uint16_t port, uint32_t timeoutMs);
// Sends every byte, waiting for room up to stallMs of tick time at a time;
// false with the reason in LastError(): ETIMEDOUT (WSAETIMEDOUT) when the
// peer took nothing for stallMs, EINTR on a termination request. A peer that
// is gone never raises a signal.
bool SocketSend(SocketHandle s, const uint8_t* data, size_t count, uint32_t stallMs);
// The error code SocketSend gives a stall (the peer reads nothing).
uint32_t SocketStallError();
// What has come, without waiting: got 0 when nothing; closed once the peer has
// ended the connection; false with the reason in LastError() on a failure
// (a reset connection).
bool SocketReceive(SocketHandle s, uint8_t* buffer, size_t size, size_t& got, bool& closed);
// Blocks up to timeoutMs real milliseconds (SocketWakeMs at most) until there
// is something to receive (data, the end of the connection, a failure).
TWaitState SocketWaitReadable(SocketHandle s, uint32_t timeoutMs);
void SocketClose(SocketHandle s);

// Listens on a loopback or given address (host as for SocketConnect) at port,
// 0 for any free one; bound is the port taken. False with LastError().
bool SocketListen(const std::string& host, uint16_t port, int backlog, SocketHandle& s, uint16_t& bound);
// Takes a waiting connection within timeoutMs of tick time; false with client
// InvalidSocket when none came, or on a failure.
bool SocketAccept(SocketHandle listener, uint32_t timeoutMs, SocketHandle& client);

}  // namespace platform
