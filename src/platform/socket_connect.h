// Inside the socket files: the loop over a host's addresses both OS files
// use (socket_common.cpp).
#pragma once

#include <functional>

#include "platform/socket.h"

namespace platform {

// Connects to address i of a host within ms; its state, with the socket, the
// OS error and the address as text filled in.
using TSocketConnectOne =
    std::function<TSocketConnectState(size_t i, uint32_t ms, SocketHandle& s, uint32_t& code, std::string& address)>;
// Tries the count addresses in turn, each with an equal share of the time left.
TSocketConnect SocketConnectInTurn(size_t count, uint32_t timeoutMs, const TSocketConnectOne& connectOne);

}  // namespace platform
