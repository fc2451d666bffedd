// Network ports behind the serial interface: a device server reached over
// TCP, raw ("tcp://HOST:PORT") or as telnet with RFC 2217's COM port option
// ("rfc2217://HOST:PORT"). The serial files hand a network path or handle to
// these routines (netport_common.cpp), which speak through platform/socket.h;
// the callers above serial.h never know which kind of port they hold.
#pragma once

#include <string>

#include "platform/serial.h"

namespace platform {

// How long a connection may take to be made, and each answer of the server
// during the opening negotiation.
inline constexpr uint32_t NetConnectTimeoutMs = 5000;

// Whether a handle is a network port's.
bool NetPortOwns(SerialHandle h);

SerialHandle NetPortOpen(const std::u16string& path);
bool NetPortGetState(SerialHandle h, TDCB& dcb);
bool NetPortSetState(SerialHandle h, const TDCB& dcb);
bool NetPortEscape(SerialHandle h, TLineFunction function);
bool NetPortWrite(SerialHandle h, const uint8_t* data, uint32_t count, uint32_t& written);
bool NetPortPurgeInput(SerialHandle h);
bool NetPortQueued(SerialHandle h, uint32_t& inQueue);
bool NetPortReadByte(SerialHandle h, uint8_t& byte);
bool NetPortWaitInput(SerialHandle h, uint32_t timeoutMs);
bool NetPortLineUp(SerialHandle h);
uint64_t NetPortDiscarded(SerialHandle h);
// Closes the port; while a TPortKeeper lives, its connection is kept for
// the next opening of the same path instead.
bool NetPortClose(SerialHandle h);


}  // namespace platform
