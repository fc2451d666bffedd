// Serial devices on Windows: the communications functions of kernel32 on a
// handle opened without overlapped I/O, so every call is synchronous.
#include "platform/serial.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/netport.h"

namespace platform {

namespace {

static_assert(sizeof(HANDLE) == sizeof(SerialHandle), "a serial handle holds a Win32 handle");

// 0 and InvalidSerialHandle stand for no port; calls on them reach no device.
HANDLE HandleOrFail(SerialHandle h) {
    if (h == 0 || h == InvalidSerialHandle) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(h);
}

// TDCB.Flags holds the DCB's bit fields in their Win32 order.
constexpr uint32_t Bit(uint32_t flags, int at) { return (flags >> at) & 1u; }

// The fields a DCB and a TDCB hold alike, beside the length and the bit fields.
template <class From, class To>
void CopyPlainFields(const From& from, To& to) {
    to.BaudRate = from.BaudRate;
    to.wReserved = from.wReserved;
    to.XonLim = from.XonLim;
    to.XoffLim = from.XoffLim;
    to.ByteSize = from.ByteSize;
    to.Parity = from.Parity;
    to.StopBits = from.StopBits;
    to.XonChar = from.XonChar;
    to.XoffChar = from.XoffChar;
    to.ErrorChar = from.ErrorChar;
    to.EofChar = from.EofChar;
    to.EvtChar = from.EvtChar;
    to.wReserved1 = from.wReserved1;
}

DCB ToDCB(const TDCB& from) {
    DCB to{};
    to.DCBlength = sizeof(DCB);
    CopyPlainFields(from, to);
    to.fBinary = Bit(from.Flags, 0);
    to.fParity = Bit(from.Flags, 1);
    to.fOutxCtsFlow = Bit(from.Flags, 2);
    to.fOutxDsrFlow = Bit(from.Flags, 3);
    to.fDtrControl = (from.Flags >> 4) & 3u;
    to.fDsrSensitivity = Bit(from.Flags, 6);
    to.fTXContinueOnXoff = Bit(from.Flags, 7);
    to.fOutX = Bit(from.Flags, 8);
    to.fInX = Bit(from.Flags, 9);
    to.fErrorChar = Bit(from.Flags, 10);
    to.fNull = Bit(from.Flags, 11);
    to.fRtsControl = (from.Flags >> 12) & 3u;
    to.fAbortOnError = Bit(from.Flags, 14);
    to.fDummy2 = from.Flags >> 15;
    return to;
}

TDCB FromDCB(const DCB& from) {
    TDCB to;
    to.DCBlength = from.DCBlength;
    CopyPlainFields(from, to);
    to.Flags = uint32_t(from.fBinary) | uint32_t(from.fParity) << 1 | uint32_t(from.fOutxCtsFlow) << 2 |
               uint32_t(from.fOutxDsrFlow) << 3 | uint32_t(from.fDtrControl) << 4 |
               uint32_t(from.fDsrSensitivity) << 6 | uint32_t(from.fTXContinueOnXoff) << 7 |
               uint32_t(from.fOutX) << 8 | uint32_t(from.fInX) << 9 | uint32_t(from.fErrorChar) << 10 |
               uint32_t(from.fNull) << 11 | uint32_t(from.fRtsControl) << 12 |
               uint32_t(from.fAbortOnError) << 14 | uint32_t(from.fDummy2) << 15;
    return to;
}

// The line settings each open port had when it was opened, given back at
// closing (raw 115200 is for the transfer, not forever).
struct TFoundStates {
    std::mutex Lock;
    std::map<HANDLE, DCB> States;
};

TFoundStates& Found() {
    static TFoundStates found;
    return found;
}

}  // namespace

SerialHandle SerialOpen(const std::u16string& devicePath) {
    if (SerialIsNetworkPath(devicePath)) return NetPortOpen(devicePath);
    // Exclusive (share mode 0) and not overlapped: reads and writes complete in the call.
    const HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(devicePath.c_str()), GENERIC_READ | GENERIC_WRITE,
                                   0, nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    // A COM port that another program holds answers "access denied"; Windows
    // grants ports to whoever opens them first, so that is the port being busy.
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) ::SetLastError(ERROR_SHARING_VIOLATION);
    if (h != INVALID_HANDLE_VALUE) {
        DCB state{};
        state.DCBlength = sizeof(DCB);
        if (::GetCommState(h, &state)) {
            std::lock_guard<std::mutex> lock(Found().Lock);
            Found().States[h] = state;
        }
    }
    return reinterpret_cast<SerialHandle>(h);
}

bool SerialGetState(SerialHandle h, TDCB& dcb) {
    if (NetPortOwns(h)) return NetPortGetState(h, dcb);
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    DCB state{};
    state.DCBlength = sizeof(DCB);
    if (!::GetCommState(port, &state)) return false;
    dcb = FromDCB(state);
    return true;
}

bool SerialSetState(SerialHandle h, const TDCB& dcb) {
    if (NetPortOwns(h)) return NetPortSetState(h, dcb);
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    DCB state = ToDCB(dcb);
    return ::SetCommState(port, &state) != 0;
}

bool SerialEscape(SerialHandle h, TLineFunction function) {
    if (NetPortOwns(h)) return NetPortEscape(h, function);
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    DWORD code;
    switch (function) {
    case TLineFunction::SetRTS: code = SETRTS; break;
    case TLineFunction::ClearRTS: code = CLRRTS; break;
    case TLineFunction::SetDTR: code = SETDTR; break;
    case TLineFunction::ClearDTR: code = CLRDTR; break;
    default: ::SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    return ::EscapeCommFunction(port, code) != 0;  // ERROR_NOT_SUPPORTED on wine's pseudo-terminals
}

bool SerialWrite(SerialHandle h, const uint8_t* data, uint32_t count, uint32_t& written) {
    if (NetPortOwns(h)) return NetPortWrite(h, data, count, written);
    written = 0;
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    DWORD done = 0;
    const bool ok = ::WriteFile(port, data, count, &done, nullptr) != 0;
    written = done;
    // Returns once the bytes have left the line, so the pause or the reply
    // wait that follows is measured from the frame's end.
    return ok && ::FlushFileBuffers(port) != 0;
}

bool SerialPurgeInput(SerialHandle h) {
    if (NetPortOwns(h)) return NetPortPurgeInput(h);
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    return ::PurgeComm(port, PURGE_RXCLEAR) != 0;
}

bool SerialQueued(SerialHandle h, uint32_t& inQueue) {
    if (NetPortOwns(h)) return NetPortQueued(h, inQueue);
    inQueue = 0;
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(port, &errors, &status)) return false;
    inQueue = status.cbInQue;
    return true;
}

bool SerialReadByte(SerialHandle h, uint8_t& byte) {
    if (NetPortOwns(h)) return NetPortReadByte(h, byte);
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    DWORD got = 0;
    if (!::ReadFile(port, &byte, 1, &got, nullptr)) return false;
    return got == 1;
}

bool SerialWaitInput(SerialHandle h, uint32_t timeoutMs) {
    if (NetPortOwns(h)) return NetPortWaitInput(h, timeoutMs);
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    // Windows has no wait on a non-overlapped port that ends with a time-out,
    // so the queue is polled, pausing 1 ms between looks instead of spinning.
    return ClockWait(timeoutMs, [h](uint32_t ms) {
        uint32_t queued = 0;
        if (!SerialQueued(h, queued)) return TWaitState::Failed;
        if (queued > 0) return TWaitState::Ready;
        if (ms > 0) SystemSleep(std::min<uint32_t>(ms, 1));
        return TWaitState::NotYet;
    });
}

bool SerialLineUp(SerialHandle h) {
    if (NetPortOwns(h)) return NetPortLineUp(h);
    uint32_t queued = 0;
    return SerialQueued(h, queued);  // a port that is gone refuses ClearCommError
}

uint64_t SerialDiscarded(SerialHandle h) { return NetPortOwns(h) ? NetPortDiscarded(h) : 0; }

bool SerialClose(SerialHandle h) {
    if (NetPortOwns(h)) return NetPortClose(h);
    const HANDLE port = HandleOrFail(h);
    if (!port) return false;
    DCB state{};
    bool restore = false;
    {
        std::lock_guard<std::mutex> lock(Found().Lock);
        const auto found = Found().States.find(port);
        if (found != Found().States.end()) {
            state = found->second;
            restore = true;
            Found().States.erase(found);
        }
    }
    // The line as we found it; a gone device refuses this, closing goes on regardless.
    if (restore) {
        const DWORD saved = ::GetLastError();
        ::SetCommState(port, &state);
        ::SetLastError(saved);
    }
    return ::CloseHandle(port) != 0;
}

std::string SerialDeviceGroup(const std::u16string&) {
    // Windows grants a port to whoever opens it first; there is no group to join.
    return {};
}

}  // namespace platform
