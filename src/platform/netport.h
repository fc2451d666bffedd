// Network ports: a device server's serial line reached over TCP, raw
// ("tcp://HOST:PORT", "socket://HOST:PORT") or as telnet with RFC 2217's COM
// port option ("rfc2217://HOST:PORT"), a kind of port of the interface in
// port.h (netport_common.cpp; the rest of it in netport_*_common.cpp). They
// speak through platform/socket.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port.h"

namespace platform {

// How long a connection may take to be made, and the whole of the opening
// negotiation (and of the line settings after it).
inline constexpr uint32_t NetConnectTimeoutMs = 5000;

// Why a network path is no port that can be reached ("" when it is one), in
// the words a failed open uses, without connecting.
std::string NetPortPathFault(const std::u16string& path);

}  // namespace platform
