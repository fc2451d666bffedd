// Network ports: a device server's serial line reached over TCP. Raw TCP
// carries the frames' bytes as they are and the server keeps the line's
// settings itself. Telnet with RFC 2217's COM port option (RFC 854, 856, 2217)
// sets the line as a serial port is set: binary both ways, 0xFF doubled as
// IAC IAC, the line settings and the modem lines as subnegotiations, and the
// server's buffer purged before a reply is awaited.
#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/netport.h"
#include "platform/socket.h"
#include "platform/utf8.h"

namespace platform {

namespace {

constexpr uint32_t NetWriteStallMs = 5000;
// The most of the line's bytes kept waiting to be read; what a server sends
// beyond it, unread, is dropped and counted (Discarded), so a server that
// sends without pause cannot fill memory.
constexpr size_t InputCapBytes = 64 * 1024;
// The most taken off the socket in one look, so that a server sending without
// pause cannot keep one call reading for ever.
constexpr size_t PumpMaxBytes = 64 * 1024;
// A server that turns a client away (another holds the line) says so and
// closes right after accepting (and negotiating); this long, and at least twice what the
// connection took, is given to that before the port counts as open.
constexpr uint32_t RawSettleMinMs = 20;
constexpr uint32_t RawSettleMaxMs = 1000;
// How long a purge before an addressed frame waits for the server to confirm it.
constexpr uint32_t PurgeConfirmMs = 500;
// The server's last words before closing, kept for the message.
constexpr size_t HeardMax = 200;

// Telnet (RFC 854) and its options.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OptionBinary = 0, OptionSuppressGoAhead = 3, OptionComPort = 44;
// RFC 2217 commands of the client; the server answers each with its code + 100.
constexpr uint8_t SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5, PurgeData = 12;
constexpr uint8_t ServerAnswer = 100;
// SET-CONTROL values, and PURGE-DATA's "the server's receive buffer".
constexpr uint8_t ControlNoFlow = 1, ControlDtrOn = 8, ControlDtrOff = 9, ControlRtsOn = 11, ControlRtsOff = 12;
constexpr uint8_t PurgeServerReceive = 1;

const std::u16string TcpScheme = u"tcp://";
const std::u16string SocketScheme = u"socket://";  // pyserial's spelling of raw TCP
const std::u16string TelnetScheme = u"rfc2217://";

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// "tcp://HOST:PORT" taken apart; false when it is not that form.
struct TNetAddress {
    bool Telnet = false;
    std::string Host;  // without brackets
    uint16_t Port = 0;
};

bool ParseNetAddress(const std::u16string& path, TNetAddress& address) {
    const bool telnet = StartsWithNoCase(path, TelnetScheme);
    const size_t schemeSize = telnet                                ? TelnetScheme.size()
                              : StartsWithNoCase(path, SocketScheme) ? SocketScheme.size()
                                                                     : TcpScheme.size();
    const std::string rest = Utf16ToUtf8(path.substr(schemeSize));
    address.Telnet = telnet;
    size_t colon;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos || close == 1 || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
        address.Host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0) return false;
        address.Host = rest.substr(0, colon);
        // An IPv6 address needs its brackets, or its colons would hide the port.
        if (address.Host.find(':') != std::string::npos) return false;
    }
    for (const char c : address.Host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '@' || c == '[' || c == ']') return false;
    const std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    address.Port = static_cast<uint16_t>(value);
    return true;
}

// A name under .invalid never resolves (RFC 6761): it is refused here, not asked of a name server.
bool NeverResolves(const std::string& host) {
    std::string name = Lower(host);
    while (!name.empty() && name.back() == '.') name.pop_back();
    return name == "invalid" || (name.size() > 8 && name.compare(name.size() - 8, 8, ".invalid") == 0);
}

// The answers of the server to our COM port commands: the latest value of each, and how many came.
struct TComPortAnswers {
    std::map<uint8_t, std::vector<uint8_t>> Value;
    std::map<uint8_t, uint32_t> Count;
};

// One telnet option's state on one side (RFC 1143, without its queue: we
// ask each option once).
struct TOptionSide {
    bool Enabled = false;
    bool Asked = false;    // we sent WILL (our side) or DO (their side) and await the answer
    bool Refused = false;  // the answer to our asking was no
};

struct TNetPort {
    std::u16string Path;
    TNetAddress Address;
    SocketHandle Socket = InvalidSocket;
    std::deque<uint8_t> Input;  // the line's bytes received, telnet taken out
    bool Closed = false;        // the server ended the connection
    bool Failed = false;        // the connection failed (reset)
    uint32_t FailCode = 0;
    bool NotReading = false;    // a send failed as the server took nothing for its whole stall
    std::string Heard;  // the last printable text received, for a closing server's words
    uint64_t Discarded = 0;     // the line's bytes dropped beyond InputCapBytes
    std::vector<uint8_t> Out;   // telnet's answers, sent once a look at the socket is done
    // While set, every send gives up at this tick: one deadline for a whole
    // negotiation, however many answers it takes.
    bool HasDeadline = false;
    uint32_t Deadline = 0;
    TDCB State;

    // Telnet: the receiving state, the options of both sides, the COM port's answers.
    enum class TRx { Data, Command, Option, Sub, SubCommand } Rx = TRx::Data;
    uint8_t Verb = 0;
    std::vector<uint8_t> Sub;
    TOptionSide Ours[256], Theirs[256];
    TComPortAnswers Answers;
    bool PurgeConfirmed = true;  // the server confirms purges (until one goes unconfirmed)
};

struct TNetPorts {
    std::mutex Lock;
    std::map<SerialHandle, std::shared_ptr<TNetPort>> Ports;
    // Connections closed while a keeper lives, by path, for the next opening.
    int Keepers = 0;
    std::map<std::u16string, std::shared_ptr<TNetPort>> Kept;
    SerialHandle Next = SerialHandle(1) << (sizeof(SerialHandle) * 8 - 2);
};

TNetPorts& Ports() {
    static TNetPorts ports;
    return ports;
}

std::shared_ptr<TNetPort> PortOf(SerialHandle h) {
    std::lock_guard<std::mutex> lock(Ports().Lock);
    const auto found = Ports().Ports.find(h);
    if (found == Ports().Ports.end()) {
        SetLastError(InvalidHandleError());
        return nullptr;
    }
    return found->second;
}

// ---------------------------------------------------------------- sending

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

// ---------------------------------------------------------------- failures in the operator's words

// "5 s", "2.5 s".
std::string SecondsText(uint32_t ms) {
    const uint32_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// What the server said before it closed, as a quotation; empty when nothing.
std::string ServerWords(const TNetPort& port) {
    std::string words = port.Heard;
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words.empty() ? "" : " (it said \"" + words + "\")";
}

// The connection ended: another client holding the line, the server closing,
// a server that reads nothing, or a failure. At opening, another client
// holding the line is the port being busy (--wait waits for it); later it is
// the connection lost, as any end under the transfer is.
uint32_t LostError(const TNetPort& port, bool opening) {
    const std::string heard = Lower(port.Heard);
    const bool inUse = heard.find("in use") != std::string::npos || heard.find("busy") != std::string::npos;
    if (inUse && opening)
        return DescribedError(TErrorKind::Busy, "another client holds the line: the server closed the connection" +
                                                    ServerWords(port) + "; try again once it is free");
    if (port.NotReading)
        return DescribedError(opening ? TErrorKind::Other : TErrorKind::ConnectionLost,
                              "the server reads nothing of what is sent: it took no byte for " +
                                  SecondsText(opening ? NetConnectTimeoutMs : NetWriteStallMs));
    // A server that said something and went (a reset, as its close with our
    // bytes unread makes it) is quoted rather than the reset.
    if (port.Failed && ServerWords(port).empty())
        return DescribedError(opening ? TErrorKind::Other : TErrorKind::ConnectionLost,
                              "the connection was lost (" + SysErrorMessage(port.FailCode) + ")");
    if (opening)
        return DescribedError(TErrorKind::Other, "the server closed the connection at once" + ServerWords(port));
    return DescribedError(TErrorKind::ConnectionLost, "the connection was lost: the server closed it" + ServerWords(port));
}

// One address's attempt in words: "::1 gave no answer within 2.5 s".
std::string AttemptText(const TSocketAttempt& attempt) {
    switch (attempt.State) {
    case TSocketConnectState::Refused: return attempt.Address + " refused the connection";
    case TSocketConnectState::TimedOut: return attempt.Address + " gave no answer within " + SecondsText(attempt.GivenMs);
    default: return attempt.Address + " failed (" + SysErrorMessage(attempt.Code) + ")";
    }
}

uint32_t ConnectError(const TNetAddress& address, const TSocketConnect& result) {
    const std::string where = address.Host + " port " + std::to_string(address.Port);
    const TErrorKind kind = result.State == TSocketConnectState::Refused ? TErrorKind::Refused : TErrorKind::Other;
    if (result.State != TSocketConnectState::HostUnknown && result.Attempts.size() > 1) {
        std::string tried;
        for (const auto& attempt : result.Attempts) tried += (tried.empty() ? "" : ", ") + AttemptText(attempt);
        return DescribedError(kind, "cannot connect to " + where + " within " + SecondsText(NetConnectTimeoutMs) +
                                        ": " + tried + " (check the address and the port, and that the server runs)");
    }
    switch (result.State) {
    case TSocketConnectState::HostUnknown:
        return DescribedError(TErrorKind::Other, "the host " + address.Host + " is unknown" +
                                                     (result.Detail.empty() ? "" : " (" + result.Detail + ")") +
                                                     "; check the name");
    case TSocketConnectState::Refused:
        return DescribedError(kind, "the connection was refused: nothing listens on " + where +
                                        " (check the address and the port, and that the server runs)");
    case TSocketConnectState::TimedOut:
        return DescribedError(TErrorKind::Other, "no answer from " + where + " within " +
                                                     SecondsText(NetConnectTimeoutMs) +
                                                     " (the server may be down or busy, or the address wrong)");
    default:
        return DescribedError(TErrorKind::Other,
                              "cannot connect to " + where + " (" + SysErrorMessage(result.Code) + ")");
    }
}

// ---------------------------------------------------------------- opening

// The port is open unless the server turns the connection away at once.
bool Settle(TNetPort& port, uint32_t connectMs) {
    const uint32_t settleMs = std::min(RawSettleMaxMs, std::max(RawSettleMinMs, 2 * connectMs));
    WaitUntil(port, settleMs, [] { return false; });
    if (!Ended(port)) return true;
    LostError(port, true);
    return false;
}

// One deadline for every send and wait of a negotiation, while this lives.
class TDeadline {
public:
    TDeadline(TNetPort& port, uint32_t ms) : Port(port) {
        Port.HasDeadline = true;
        Port.Deadline = GetTickCount() + ms;
    }
    ~TDeadline() { Port.HasDeadline = false; }
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

private:
    TNetPort& Port;
};

// Telnet: binary both ways and the COM port option, asked and answered.
bool NegotiateTelnet(TNetPort& port) {
    const TDeadline deadline(port, NetConnectTimeoutMs);
    for (const auto& [verb, option] : {std::pair{WILL, OptionBinary}, {DO, OptionBinary}, {WILL, OptionComPort}}) {
        (verb == WILL ? port.Ours : port.Theirs)[option].Asked = true;
        SendOption(port, verb, option);
    }
    const auto settled = [&port] {
        return !port.Ours[OptionBinary].Asked && !port.Theirs[OptionBinary].Asked && !port.Ours[OptionComPort].Asked;
    };
    FlushAnswers(port);
    const bool answered = WaitUntil(port, StallMs(port), settled);
    if (Ended(port)) {
        LostError(port, true);
        return false;
    }
    if (!answered) {
        DescribedError(TErrorKind::Other, "no answer to the telnet negotiation within " +
                                              SecondsText(NetConnectTimeoutMs) +
                                              " (is it an RFC 2217 server? A raw TCP server is reached with tcp://)");
        return false;
    }
    if (!port.Ours[OptionComPort].Enabled) {
        DescribedError(TErrorKind::Other,
                       "the server refuses RFC 2217's COM port option (it answered DONT COM-PORT-OPTION), so it "
                       "cannot set the line; a server that keeps the line at 115200 8N1 itself is reached with tcp://");
        return false;
    }
    if (!port.Ours[OptionBinary].Enabled || !port.Theirs[OptionBinary].Enabled) {
        DescribedError(TErrorKind::Other, "the server refuses telnet's binary transmission, so the frames' bytes "
                                          "cannot pass unchanged");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- line settings

std::vector<uint8_t> BigEndian(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

struct TLineSetting {
    uint8_t Command;
    std::vector<uint8_t> Value;
    std::string Name;  // as the operator knows it: "115200 baud"
};

std::string ParityName(uint8_t parity) { return parity == 1 ? "odd" : parity == 2 ? "even" : "no"; }

// What the server answered for a setting, in words.
std::string AnsweredName(const TLineSetting& setting, const std::vector<uint8_t>& value) {
    if (setting.Command == SetBaudRate && value.size() == 4)
        return std::to_string(uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 | uint32_t(value[2]) << 8 | value[3]) +
               " baud";
    if (value.size() != 1) return "something else";
    const uint8_t v = value[0];
    switch (setting.Command) {
    case SetDataSize: return std::to_string(v) + " data bits";
    case SetParity: return v == 1 ? "no parity" : v == 2 ? "odd parity" : v == 3 ? "even parity" : "another parity";
    case SetStopSize: return v == 1 ? "1 stop bit" : v == 2 ? "2 stop bits" : v == 3 ? "1.5 stop bits" : "other stop bits";
    default: return "something else";
    }
}

bool SetTelnetState(TNetPort& port, const TDCB& dcb) {
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > 2 || dcb.StopBits > 2 || dcb.BaudRate == 0) {
        SetLastError(InvalidNameError());
        return false;
    }
    const uint8_t stop = dcb.StopBits == 0 ? 1 : dcb.StopBits == 2 ? 2 : 3;
    const std::vector<TLineSetting> settings = {
        {SetBaudRate, BigEndian(dcb.BaudRate), std::to_string(dcb.BaudRate) + " baud"},
        {SetDataSize, {dcb.ByteSize}, std::to_string(dcb.ByteSize) + " data bits"},
        {SetParity, {static_cast<uint8_t>(dcb.Parity + 1)}, ParityName(dcb.Parity) + " parity"},
        {SetStopSize, {stop}, dcb.StopBits == 0 ? "1 stop bit" : dcb.StopBits == 2 ? "2 stop bits" : "1.5 stop bits"},
    };
    const TDeadline deadline(port, NetConnectTimeoutMs);
    std::map<uint8_t, uint32_t> before = port.Answers.Count;
    for (const auto& s : settings)
        if (!SendComPort(port, s.Command, s.Value)) {
            LostError(port, true);
            return false;
        }
    SendComPort(port, SetControl, {ControlNoFlow});
    const auto answered = [&] {
        for (const auto& s : settings)
            if (port.Answers.Count[s.Command + ServerAnswer] == before[s.Command + ServerAnswer]) return false;
        return true;
    };
    // Each setting's answer is checked below, the missing ones named.
    WaitUntil(port, StallMs(port), answered);
    if (Ended(port)) {
        LostError(port, true);
        return false;
    }
    for (const auto& s : settings) {
        const uint8_t answer = s.Command + ServerAnswer;
        if (port.Answers.Count[answer] == before[answer]) {
            DescribedError(TErrorKind::Other, "the server did not confirm the line setting " + s.Name + " within " +
                                                  SecondsText(NetConnectTimeoutMs));
            return false;
        }
        if (port.Answers.Value[answer] != s.Value) {
            DescribedError(TErrorKind::Other, "the server refused the line setting " + s.Name + " (it set " +
                                                  AnsweredName(s, port.Answers.Value[answer]) + ")");
            return false;
        }
    }
    port.State = dcb;
    return true;
}

}  // namespace

bool SerialIsNetworkPath(const std::u16string& path) {
    return StartsWithNoCase(path, TcpScheme) || StartsWithNoCase(path, SocketScheme) ||
           StartsWithNoCase(path, TelnetScheme);
}

TPortKeeper::TPortKeeper() {
    std::lock_guard<std::mutex> lock(Ports().Lock);
    ++Ports().Keepers;
}

TPortKeeper::~TPortKeeper() {
    std::map<std::u16string, std::shared_ptr<TNetPort>> kept;
    {
        std::lock_guard<std::mutex> lock(Ports().Lock);
        if (--Ports().Keepers > 0) return;
        kept.swap(Ports().Kept);
    }
    for (const auto& [path, port] : kept) SocketClose(port->Socket);
}

bool NetPortOwns(SerialHandle h) {
    std::lock_guard<std::mutex> lock(Ports().Lock);
    return Ports().Ports.count(h) != 0;
}

namespace {

// A kept connection to path that still stands, taken up as a fresh opening:
// nothing of what came before is input to the new holder. nullptr when none.
std::shared_ptr<TNetPort> TakeKept(const std::u16string& path) {
    std::shared_ptr<TNetPort> port;
    {
        std::lock_guard<std::mutex> lock(Ports().Lock);
        const auto found = Ports().Kept.find(path);
        if (found == Ports().Kept.end()) return nullptr;
        port = found->second;
        Ports().Kept.erase(found);
    }
    Pump(*port);
    if (Ended(*port)) {
        SocketClose(port->Socket);
        return nullptr;
    }
    port->Input.clear();
    port->Heard.clear();
    port->Discarded = 0;
    return port;
}

SerialHandle Register(const std::shared_ptr<TNetPort>& port) {
    std::lock_guard<std::mutex> lock(Ports().Lock);
    const SerialHandle h = Ports().Next++;
    Ports().Ports[h] = port;
    return h;
}

}  // namespace

SerialHandle NetPortOpen(const std::u16string& path) {
    if (const auto kept = TakeKept(path)) return Register(kept);
    auto port = std::make_shared<TNetPort>();
    port->Path = path;
    if (!ParseNetAddress(path, port->Address)) {
        DescribedError(TErrorKind::Other, "a network port is written tcp://HOST:PORT or rfc2217://HOST:PORT "
                                          "(HOST a name or an IPv4 address, an IPv6 address in brackets as "
                                          "tcp://[::1]:2000; PORT 1 to 65535)");
        return InvalidSerialHandle;
    }
    if (NeverResolves(port->Address.Host)) {
        DescribedError(TErrorKind::Other, "the host " + port->Address.Host + " is unknown (a name under .invalid "
                                          "never resolves); check the name");
        return InvalidSerialHandle;
    }
    const uint32_t start = GetTickCount();
    const TSocketConnect connected = SocketConnect(port->Address.Host, port->Address.Port, NetConnectTimeoutMs);
    if (connected.State == TSocketConnectState::Stopped) {
        SetLastError(InvalidHandleError());
        return InvalidSerialHandle;
    }
    if (connected.State != TSocketConnectState::Connected) {
        ConnectError(port->Address, connected);
        return InvalidSerialHandle;
    }
    port->Socket = connected.Socket;
    // What a raw server keeps its line at; a telnet server's is set by SetState.
    port->State.BaudRate = 115200;
    port->State.Flags = 1;
    // Telnet too: ser2net that turns a client away may negotiate first and say so after.
    const uint32_t connectMs = GetTickCount() - start;
    const bool open = (!port->Address.Telnet || NegotiateTelnet(*port)) && Settle(*port, connectMs);
    if (!open) {
        const uint32_t code = LastError();
        SocketClose(port->Socket);
        SetLastError(code);
        return InvalidSerialHandle;
    }
    return Register(port);
}

bool NetPortGetState(SerialHandle h, TDCB& dcb) {
    const auto port = PortOf(h);
    if (!port) return false;
    dcb = port->State;
    return true;
}

bool NetPortSetState(SerialHandle h, const TDCB& dcb) {
    const auto port = PortOf(h);
    if (!port) return false;
    // A raw server keeps its line as it was set up; nothing here can change it.
    if (!port->Address.Telnet) {
        port->State = dcb;
        return true;
    }
    return SetTelnetState(*port, dcb);
}

bool NetPortEscape(SerialHandle h, TLineFunction function) {
    const auto port = PortOf(h);
    if (!port) return false;
    uint8_t control;
    switch (function) {
    case TLineFunction::SetDTR: control = ControlDtrOn; break;
    case TLineFunction::ClearDTR: control = ControlDtrOff; break;
    case TLineFunction::SetRTS: control = ControlRtsOn; break;
    case TLineFunction::ClearRTS: control = ControlRtsOff; break;
    default: SetLastError(InvalidNameError()); return false;
    }
    if (!port->Address.Telnet) {
        SetLastError(InvalidHandleError());  // a raw connection carries no modem lines
        return false;
    }
    // Asked, not awaited: a server in front of a pseudo-terminal never
    // confirms the lines, and nothing depends on them.
    return SendComPort(*port, SetControl, {control});
}

bool NetPortWrite(SerialHandle h, const uint8_t* data, uint32_t count, uint32_t& written) {
    written = 0;
    const auto port = PortOf(h);
    if (!port) return false;
    // A connection that the server has ended takes no frame: say so now, not
    // a frame later.
    Pump(*port);
    if (Ended(*port)) {
        LostError(*port, false);
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(data[i]);
        if (port->Address.Telnet && data[i] == IAC) bytes.push_back(IAC);
    }
    if (!SendRaw(*port, bytes)) {
        LostError(*port, false);
        return false;
    }
    written = count;
    return true;
}

bool NetPortPurgeInput(SerialHandle h) {
    const auto port = PortOf(h);
    if (!port) return false;
    if (port->Address.Telnet && port->Ours[OptionComPort].Enabled) {
        const uint8_t answer = PurgeData + ServerAnswer;
        const uint32_t before = port->Answers.Count[answer];
        SendComPort(*port, PurgeData, {PurgeServerReceive});
        // What the server held is dropped there; what was already on its way
        // arrives before the confirmation and is dropped here. A server that
        // does not confirm is not waited for again.
        if (port->PurgeConfirmed)
            port->PurgeConfirmed = WaitUntil(*port, PurgeConfirmMs, [&] { return port->Answers.Count[answer] != before; });
    }
    Pump(*port);
    port->Input.clear();
    return !Ended(*port) || (LostError(*port, false), false);
}

bool NetPortQueued(SerialHandle h, uint32_t& inQueue) {
    inQueue = 0;
    const auto port = PortOf(h);
    if (!port) return false;
    // What is waiting is told without a look at the socket: a reader taking
    // byte after byte costs no receive each.
    if (port->Input.empty()) Pump(*port);
    inQueue = static_cast<uint32_t>(std::min<size_t>(port->Input.size(), 0xFFFFFFFFu));
    if (inQueue == 0 && Ended(*port)) {
        LostError(*port, false);
        return false;
    }
    return true;
}

bool NetPortReadByte(SerialHandle h, uint8_t& byte) {
    const auto port = PortOf(h);
    if (!port) return false;
    if (port->Input.empty()) Pump(*port);
    if (port->Input.empty()) {
        if (Ended(*port)) LostError(*port, false);
        return false;
    }
    byte = port->Input.front();
    port->Input.pop_front();
    return true;
}

bool NetPortWaitInput(SerialHandle h, uint32_t timeoutMs) {
    const auto port = PortOf(h);
    if (!port) return false;
    if (WaitUntil(*port, timeoutMs, [&] { return !port->Input.empty(); })) return true;
    if (Ended(*port)) LostError(*port, false);
    return false;
}

bool NetPortLineUp(SerialHandle h) {
    const auto port = PortOf(h);
    if (!port) return false;
    Pump(*port);
    return !Ended(*port) || (LostError(*port, false), false);
}

uint64_t NetPortDiscarded(SerialHandle h) {
    const auto port = PortOf(h);
    return port ? port->Discarded : 0;
}

bool NetPortClose(SerialHandle h) {
    std::shared_ptr<TNetPort> port;
    bool keep = false;
    {
        std::lock_guard<std::mutex> lock(Ports().Lock);
        const auto found = Ports().Ports.find(h);
        if (found == Ports().Ports.end()) {
            SetLastError(InvalidHandleError());
            return false;
        }
        port = found->second;
        Ports().Ports.erase(found);
        keep = Ports().Keepers > 0 && !Ended(*port) && !Ports().Kept.count(port->Path);
        if (keep) Ports().Kept[port->Path] = port;
    }
    if (!keep) SocketClose(port->Socket);
    return true;
}

}  // namespace platform
