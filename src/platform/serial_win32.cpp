// Serial devices on Windows: the communications functions of kernel32 on a
// handle opened without overlapped I/O, so every call is synchronous.
#include "platform/serial.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/clock.h"
#include "platform/port.h"

namespace platform {

namespace {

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

// An open COM port: its handle and the line settings it had when it was
// opened, given back at closing (raw 115200 is for the transfer, not forever).
class TWin32SerialPort : public TPort {
public:
    TWin32SerialPort(HANDLE h, bool restore, const DCB& found) : Port(h), Restore(restore), Found(found) {}
    ~TWin32SerialPort() override {
        if (Port == INVALID_HANDLE_VALUE) return;
        const DWORD saved = ::GetLastError();
        Close();
        ::SetLastError(saved);
    }
    TWin32SerialPort(const TWin32SerialPort&) = delete;
    TWin32SerialPort& operator=(const TWin32SerialPort&) = delete;

    bool GetState(TDCB& dcb) override {
        DCB state{};
        state.DCBlength = sizeof(DCB);
        if (!::GetCommState(Port, &state)) return false;
        dcb = FromDCB(state);
        return true;
    }
    bool SetState(const TDCB& dcb) override {
        DCB state = ToDCB(dcb);
        return ::SetCommState(Port, &state) != 0;
    }
    bool Escape(TLineFunction function) override {
        DWORD code;
        switch (function) {
        case TLineFunction::SetRTS: code = SETRTS; break;
        case TLineFunction::ClearRTS: code = CLRRTS; break;
        case TLineFunction::SetDTR: code = SETDTR; break;
        case TLineFunction::ClearDTR: code = CLRDTR; break;
        default: ::SetLastError(ERROR_INVALID_PARAMETER); return false;
        }
        return ::EscapeCommFunction(Port, code) != 0;  // ERROR_NOT_SUPPORTED on wine's pseudo-terminals
    }
    bool Write(const uint8_t* data, uint32_t count, uint32_t& written) override {
        DWORD done = 0;
        const bool ok = ::WriteFile(Port, data, count, &done, nullptr) != 0;
        written = done;
        // Returns once the bytes have left the line, so the pause or the reply
        // wait that follows is measured from the frame's end.
        return ok && ::FlushFileBuffers(Port) != 0;
    }
    bool PurgeInput() override { return ::PurgeComm(Port, PURGE_RXCLEAR) != 0; }
    bool Queued(uint32_t& inQueue) override {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(Port, &errors, &status)) return false;
        inQueue = status.cbInQue;
        return true;
    }
    bool ReadByte(uint8_t& byte) override {
        DWORD got = 0;
        if (!::ReadFile(Port, &byte, 1, &got, nullptr)) return false;
        return got == 1;
    }
    bool WaitInput(uint32_t timeoutMs) override {
        // Windows has no wait on a non-overlapped port that ends with a time-out,
        // so the queue is polled, pausing 1 ms between looks instead of spinning.
        return ClockWait(timeoutMs, [this](uint32_t ms) {
            uint32_t queued = 0;
            if (!Queued(queued)) return TWaitState::Failed;
            if (queued > 0) return TWaitState::Ready;
            if (ms > 0) SystemSleep(std::min<uint32_t>(ms, 1));
            return TWaitState::NotYet;
        });
    }
    bool LineUp() override {
        uint32_t queued = 0;
        return Queued(queued);  // a port that is gone refuses ClearCommError
    }
    bool Close() override {
        if (Port == INVALID_HANDLE_VALUE) {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        const HANDLE port = Port;
        Port = INVALID_HANDLE_VALUE;
        // The line as we found it; a gone device refuses this, closing goes on regardless.
        if (Restore) {
            const DWORD saved = ::GetLastError();
            ::SetCommState(port, &Found);
            ::SetLastError(saved);
        }
        return ::CloseHandle(port) != 0;
    }
    intptr_t Native() const override { return reinterpret_cast<intptr_t>(Port); }

private:
    HANDLE Port;
    bool Restore;
    DCB Found;
};

}  // namespace

std::unique_ptr<TPort> SerialDeviceOpen(const std::u16string& devicePath) {
    // Exclusive (share mode 0) and not overlapped: reads and writes complete in the call.
    const HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(devicePath.c_str()), GENERIC_READ | GENERIC_WRITE,
                                   0, nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A COM port that another program holds answers "access denied"; Windows
        // grants ports to whoever opens them first, so that is the port being busy.
        if (::GetLastError() == ERROR_ACCESS_DENIED) ::SetLastError(ERROR_SHARING_VIOLATION);
        return nullptr;
    }
    DCB state{};
    state.DCBlength = sizeof(DCB);
    const bool restore = ::GetCommState(h, &state) != 0;
    return std::make_unique<TWin32SerialPort>(h, restore, state);
}

std::string SerialDeviceGroup(const std::u16string&) {
    // Windows grants a port to whoever opens it first; there is no group to join.
    return {};
}

}  // namespace platform
