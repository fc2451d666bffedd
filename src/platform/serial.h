// The serial device calls the system needs, one implementation per OS
// (serial_posix.cpp, serial_win32.cpp). Every call on 0 or InvalidSerialHandle
// fails without reaching any device.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using SerialHandle = uintptr_t;
inline constexpr SerialHandle InvalidSerialHandle = ~SerialHandle(0);

// The line state as a DCB-like record (the fields of a Win32 DCB that matter).
struct TDCB {
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 0;
    uint32_t Flags = 0;      // bit 0 fBinary, bit 1 fParity, ... as in the Win32 DCB
    uint16_t wReserved = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;      // 0 none, 1 odd, 2 even
    uint8_t StopBits = 0;    // 0 one, 1 one and a half, 2 two
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    uint16_t wReserved1 = 0;
};

// Opens the device read-write for exclusive use; InvalidSerialHandle on failure
// with the reason in LastError() (a device that is no terminal: NotATerminal).
// A network path opens a connection to a device server instead (netport.h);
// every call below reaches the port through the interface of port.h.
SerialHandle SerialOpen(const std::u16string& devicePath);
// Whether a port's path is a network port: "tcp://HOST:PORT" or
// "socket://HOST:PORT" (raw TCP), or "rfc2217://HOST:PORT" (telnet with the
// COM port option), HOST a name, an IPv4 address or an IPv6 address in
// brackets. Every call below takes the handle of either kind.
bool SerialIsNetworkPath(const std::u16string& path);
bool SerialGetState(SerialHandle h, TDCB& dcb);
// Applies the line state and puts the line into raw mode (all 256 byte values pass).
bool SerialSetState(SerialHandle h, const TDCB& dcb);
// The modem-line functions of SerialEscape (serial_win32.cpp maps them to
// EscapeCommFunction's codes).
enum class TLineFunction : uint32_t { SetRTS, ClearRTS, SetDTR, ClearDTR };
// Raises or lowers RTS or DTR; any other function fails (invalid argument).
bool SerialEscape(SerialHandle h, TLineFunction function);
// Writes every byte and returns once they have left the line (drained).
bool SerialWrite(SerialHandle h, const uint8_t* data, uint32_t count, uint32_t& written);
// Discards input waiting (received, not yet read).
bool SerialPurgeInput(SerialHandle h);
// Bytes waiting in the input queue.
bool SerialQueued(SerialHandle h, uint32_t& inQueue);
bool SerialReadByte(SerialHandle h, uint8_t& byte);
// Blocks until input is waiting or timeoutMs have passed; true when input is waiting.
bool SerialWaitInput(SerialHandle h, uint32_t timeoutMs);
// Whether the line still stands: false once the device is gone or a network
// port's connection has ended, with the reason in LastError().
bool SerialLineUp(SerialHandle h);
// The bytes received and dropped unread since opening, beyond what the port
// keeps waiting (a network port's cap; a serial driver drops its own).
uint64_t SerialDiscarded(SerialHandle h);
// Gives the line back the settings it had at opening, then closes it.
bool SerialClose(SerialHandle h);

// While one lives, closing a network port (serial ports have nothing to keep)
// keeps its connection and the next
// opening of the same path in this process takes it up again, as a port
// freshly opened (nothing that came before is input to it): the stations of
// one run are one line, and a server that serves one client at a time
// (ser2net) never takes the run for another client between its stations.
// The kept connections close when the last keeper ends.
class TPortKeeper {
public:
    TPortKeeper();
    ~TPortKeeper();
    TPortKeeper(const TPortKeeper&) = delete;
    TPortKeeper& operator=(const TPortKeeper&) = delete;
};


// The group whose members may use the device (POSIX: the group owning the
// device node, when it has read and write access); empty when none applies.
// For the advice in an "access denied" message.
std::string SerialDeviceGroup(const std::u16string& devicePath);

}  // namespace platform
