// Network ports: the bytes both ways. What comes is taken in without waiting,
// a bounded amount at a time and kept up to a cap; telnet's commands are taken
// out and answered; every send waits for room no longer than its deadline.
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/netport_internal.h"

namespace platform::netport {

TDeadline::TDeadline(TNetPort& port, uint32_t ms) : Port(port) {
    Port.HasDeadline = true;
    Port.Deadline = GetTickCount() + ms;
}

TDeadline::~TDeadline() { Port.HasDeadline = false; }


// How long a send may wait for room now: the rest of the deadline, if one is set.
uint32_t StallMs(const TNetPort& port) {
    if (!port.HasDeadline) return NetWriteStallMs;
    const int32_t left = static_cast<int32_t>(port.Deadline - GetTickCount());
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// Marks the connection failed with the last error; a send that stalled is a
// server that reads nothing.
void Fail(TNetPort& port) {
    port.Failed = true;
    port.FailCode = LastError();
    port.NotReading = port.FailCode == SocketStallError();
}

bool SendRaw(TNetPort& port, const std::vector<uint8_t>& bytes) {
    if (port.Failed) return false;
    if (SocketSend(port.Socket, bytes.data(), bytes.size(), StallMs(port))) return true;
    Fail(port);
    return false;
}

// Telnet's answers wait in Out until the bytes in hand are taken in, then go in one send.
void SendOption(TNetPort& port, uint8_t verb, uint8_t option) { port.Out.insert(port.Out.end(), {IAC, verb, option}); }

void FlushAnswers(TNetPort& port) {
    if (port.Out.empty()) return;
    std::vector<uint8_t> out;
    out.swap(port.Out);
    SendRaw(port, out);
}

// IAC SB COM-PORT-OPTION command value IAC SE, an IAC in the value doubled.
bool SendComPort(TNetPort& port, uint8_t command, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> bytes{IAC, SB, OptionComPort, command};
    for (const uint8_t b : value) {
        bytes.push_back(b);
        if (b == IAC) bytes.push_back(IAC);
    }
    bytes.insert(bytes.end(), {IAC, SE});
    return SendRaw(port, bytes);
}

// ---------------------------------------------------------------- receiving

// The options this client takes: binary both ways, no go-ahead, and (ours) the COM port option.
bool WeTake(uint8_t option, bool ours) {
    if (option == OptionBinary || option == OptionSuppressGoAhead) return true;
    return ours && option == OptionComPort;
}

// WILL, WONT, DO or DONT of the server, answered as RFC 854 and 1143 say: a
// request for a state already held is not answered, so no loop can start.
void TakeOption(TNetPort& port, uint8_t verb, uint8_t option) {
    const bool ours = verb == DO || verb == DONT;  // DO/DONT speak of our side
    TOptionSide& side = ours ? port.Ours[option] : port.Theirs[option];
    const bool yes = verb == WILL || verb == DO;
    const uint8_t agree = ours ? (yes ? WILL : WONT) : (yes ? DO : DONT);
    const uint8_t refuse = ours ? WONT : DONT;
    if (yes) {
        if (side.Enabled) return;
        if (WeTake(option, ours)) {
            side.Enabled = true;
            if (!side.Asked) SendOption(port, agree, option);
        } else {
            SendOption(port, refuse, option);
        }
        side.Asked = false;
    } else {
        if (side.Asked) {
            side.Asked = false;
            side.Refused = true;
        }
        if (!side.Enabled) return;
        side.Enabled = false;
        SendOption(port, agree, option);
    }
}

void TakeSub(TNetPort& port) {
    if (port.Sub.size() < 2 || port.Sub[0] != OptionComPort) return;  // another option's: not ours to read
    const uint8_t command = port.Sub[1];
    port.Answers.Value[command] = std::vector<uint8_t>(port.Sub.begin() + 2, port.Sub.end());
    ++port.Answers.Count[command];
}

void TakeData(TNetPort& port, uint8_t byte) {
    if (port.Input.size() < InputCapBytes) port.Input.push_back(byte);
    else ++port.Discarded;
    if (byte >= 0x20 && byte < 0x7F) {
        port.Heard += static_cast<char>(byte);
        if (port.Heard.size() > HeardMax) port.Heard.erase(0, port.Heard.size() - HeardMax);
    } else if (byte == '\r' || byte == '\n') {
        if (!port.Heard.empty() && port.Heard.back() != ' ') port.Heard += ' ';
    }
}

// Bytes off the socket: the line's data kept, telnet's commands acted on.
void TakeBytes(TNetPort& port, const uint8_t* bytes, size_t count) {
    using TRx = TNetPort::TRx;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (!port.Address.Telnet) {
            TakeData(port, b);
            continue;
        }
        switch (port.Rx) {
        case TRx::Data:
            if (b == IAC) port.Rx = TRx::Command;
            else TakeData(port, b);
            break;
        case TRx::Command:
            port.Rx = TRx::Data;
            if (b == IAC) {
                TakeData(port, IAC);
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                port.Verb = b;
                port.Rx = TRx::Option;
            } else if (b == SB) {
                port.Sub.clear();
                port.Rx = TRx::Sub;
            }  // NOP, data mark, go ahead, ...: nothing to do
            break;
        case TRx::Option:
            TakeOption(port, port.Verb, b);
            port.Rx = TRx::Data;
            break;
        case TRx::Sub:
            if (b == IAC) port.Rx = TRx::SubCommand;
            else if (port.Sub.size() < 64) port.Sub.push_back(b);
            break;
        case TRx::SubCommand:
            if (b == IAC) {
                if (port.Sub.size() < 64) port.Sub.push_back(IAC);
                port.Rx = TRx::Sub;
            } else {
                if (b == SE) TakeSub(port);
                port.Rx = TRx::Data;  // SE, or a command that ends a broken subnegotiation
            }
            break;
        }
    }
}

// Takes in what the socket holds now (PumpMaxBytes at most), without waiting,
// and sends telnet's answers to it.
void Pump(TNetPort& port) {
    uint8_t buffer[4096];
    for (size_t taken = 0; taken < PumpMaxBytes && !port.Closed && !port.Failed;) {
        size_t got = 0;
        bool closed = false;
        if (!SocketReceive(port.Socket, buffer, sizeof buffer, got, closed)) {
            Fail(port);
            break;
        }
        if (closed) port.Closed = true;
        if (got == 0) break;
        TakeBytes(port, buffer, got);
        taken += got;
    }
    FlushAnswers(port);
}

bool Ended(const TNetPort& port) { return port.Closed || port.Failed; }

// Waits up to timeoutMs of tick time until done() holds or the connection ends.
bool WaitUntil(TNetPort& port, uint32_t timeoutMs, const std::function<bool()>& done) {
    Pump(port);
    if (done()) return true;
    if (Ended(port)) return false;
    return ClockWait(timeoutMs, [&port, &done](uint32_t ms) {
        const TWaitState state = SocketWaitReadable(port.Socket, ms);
        if (state == TWaitState::Failed) {
            Fail(port);
            return TWaitState::Failed;
        }
        if (state == TWaitState::Ready) Pump(port);
        if (done()) return TWaitState::Ready;
        return Ended(port) ? TWaitState::Failed : TWaitState::NotYet;
    });
}
}  // namespace platform::netport
