// One open port, whatever its kind: a serial device of this OS
// (serial_posix.cpp, serial_win32.cpp), a raw TCP connection or one with telnet
// and RFC 2217 (netport_common.cpp). The serial calls of serial.h hold ports
// of this interface behind their handles (port_common.cpp), so the callers
// never know which kind they have. A new kind of port is a class of this
// interface in a file of its own and one line in PortKinds (port_common.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial.h"

namespace platform {

// Every call is as its Serial* twin in serial.h says; false with the reason
// in LastError(). Destroying a port closes it, the line given back as found.
class TPort {
public:
    virtual ~TPort() = default;
    virtual bool GetState(TDCB& dcb) = 0;
    virtual bool SetState(const TDCB& dcb) = 0;
    virtual bool Escape(TLineFunction function) = 0;  // the modem lines
    virtual bool Write(const uint8_t* data, uint32_t count, uint32_t& written) = 0;
    virtual bool PurgeInput() = 0;
    virtual bool Queued(uint32_t& inQueue) = 0;
    virtual bool ReadByte(uint8_t& byte) = 0;
    virtual bool WaitInput(uint32_t timeoutMs) = 0;
    virtual bool LineUp() = 0;
    virtual uint64_t Discarded() { return 0; }
    // Closes it now, false with the reason when the system reports a failure;
    // the port is closed either way and is only destroyed after.
    virtual bool Close() = 0;
    // The OS's own descriptor behind it (a serial device's file descriptor), -1 for none.
    virtual intptr_t Native() const { return -1; }
};

// Opens the port that path names, of the kind its text says; nullptr with
// the reason in LastError().
std::unique_ptr<TPort> PortOpen(const std::u16string& path);
// The OS's descriptor of the port behind a handle (TPort::Native), -1 for none.
intptr_t SerialNative(SerialHandle h);

// The kinds of port, each in its own file: whether a path is one of its kind,
// and its opening.
bool NetPortNames(const std::u16string& path);
std::unique_ptr<TPort> NetPortOpen(const std::u16string& path);
std::unique_ptr<TPort> SerialDeviceOpen(const std::u16string& devicePath);

}  // namespace platform
