// Network ports: opening (a server turning the connection away, telnet's
// negotiation) and the line settings over RFC 2217.
#include <algorithm>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/netport_internal.h"

namespace platform::netport {


// The port is open unless the server turns the connection away at once.
bool Settle(TNetPort& port, uint32_t connectMs) {
    // Twice the connect time, held between 20 and 1000 ms: a connect of 5 ms gives 20, one of 150
    // gives 300, one of 600 gives 1000.
    const uint32_t settleMs = std::min(RawSettleMaxMs, std::max(RawSettleMinMs, 2 * connectMs));
    // The condition never holds, so this lasts the whole settle time unless the connection ends.
    // What arrives meanwhile lands in Input and Heard, from which LostError quotes the server's
    // words.
    WaitUntil(port, settleMs, [] { return false; });
    if (!Ended(port)) return true;
    LostError(port, true);
    return false;
}

// One deadline for every send and wait of a negotiation, while this lives.
// Telnet: binary both ways and the COM port option, asked and answered.
bool NegotiateTelnet(TNetPort& port) {
    // Must stand before the first send: SendRaw and StallMs read the deadline from the port, and
    // fall back to NetWriteStallMs once this goes out of scope.
    const TDeadline deadline(port, NetConnectTimeoutMs);
    for (const auto& [verb, option] : {std::pair{WILL, OptionBinary}, {DO, OptionBinary}, {WILL, OptionComPort}}) {
        (verb == WILL ? port.Ours : port.Theirs)[option].Asked = true;
        // Asked is already set, so TakeOption takes a WILL or DO as the reply to this and does not
        // answer it again.
        SendOption(port, verb, option);
    }
    // A yes or a no clears Asked alike, so this means answered, not agreed; Enabled is checked
    // further down.
    const auto settled = [&port] {
        return !port.Ours[OptionBinary].Asked && !port.Theirs[OptionBinary].Asked && !port.Ours[OptionComPort].Asked;
    };
    // SendOption only queued the three requests in Out. They leave here as one send of nine bytes;
    // if it fails the port is marked Failed, which Ended sees below.
    FlushAnswers(port);
    const bool answered = WaitUntil(port, StallMs(port), settled);
    // Checked before the answers, since a server can answer and close within the same Pump.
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
    // Most significant byte first, as RFC 2217 sends the rate: 115200 is 0x0001C200, so 00 01 C2
    // 00.
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

// Value holds the bytes before any IAC is doubled, so it compares directly with an answer, whose
// doubling TakeBytes has undone.
struct TLineSetting {
    uint8_t Command;
    std::vector<uint8_t> Value;
    std::string Name;  // as the operator knows it: "115200 baud"
};

// Takes TDCB's numbering (0, 1, 2); AnsweredName reads the wire's, which is one higher.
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
    // Refused before anything is sent, so the conversions below stay within 1 to 3. A rate of 0
    // would ask the server for its current rate instead of setting one.
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > 2 || dcb.StopBits > 2 || dcb.BaudRate == 0) {
        SetLastError(InvalidNameError());
        return false;
    }
    // TDCB's 0, 1, 2 mean 1, 1.5 and 2 stop bits; the wire has 1, 3 and 2 for them.
    const uint8_t stop = dcb.StopBits == 0 ? 1 : dcb.StopBits == 2 ? 2 : 3;
    const std::vector<TLineSetting> settings = {
        {SetBaudRate, BigEndian(dcb.BaudRate), std::to_string(dcb.BaudRate) + " baud"},
        {SetDataSize, {dcb.ByteSize}, std::to_string(dcb.ByteSize) + " data bits"},
        {SetParity, {static_cast<uint8_t>(dcb.Parity + 1)}, ParityName(dcb.Parity) + " parity"},
        {SetStopSize, {stop}, dcb.StopBits == 0 ? "1 stop bit" : dcb.StopBits == 2 ? "2 stop bits" : "1.5 stop bits"},
    };
    const TDeadline deadline(port, NetConnectTimeoutMs);
    // Answers keeps replies from earlier calls, so a new one is known by its count having moved
    // past this copy, even when the value is the same.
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
        // The server answers with what it really set: asked for 115200, a reply of 00 00 25 80 is
        // reported as 9600 baud.
        if (port.Answers.Value[answer] != s.Value) {
            DescribedError(TErrorKind::Other, "the server refused the line setting " + s.Name + " (it set " +
                                                  AnsweredName(s, port.Answers.Value[answer]) + ")");
            return false;
        }
    }
    // Kept only once all four settings are confirmed; after a failure State still holds the
    // previous ones.
    port.State = dcb;
    return true;
}


}  // namespace platform::netport
