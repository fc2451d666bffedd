// Inside the network ports (netport_*_common.cpp): the state of one
// connection and the routines the files share. Raw TCP carries the frames'
// bytes as they are and the server keeps the line's settings itself. Telnet
// with RFC 2217's COM port option (RFC 854, 856, 2217) sets the line as a
// serial port is set: binary both ways, 0xFF doubled as IAC IAC, the line
// settings and the modem lines as subnegotiations, and the server's buffer
// purged before a reply is awaited.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/netport.h"
#include "platform/socket.h"

namespace platform::netport {

inline constexpr uint32_t NetWriteStallMs = 5000;
// The most of the line's bytes kept waiting to be read; what a server sends
// beyond it, unread, is dropped and counted (Discarded), so a server that
// sends without pause cannot fill memory.
inline constexpr size_t InputCapBytes = 64 * 1024;
// The most taken off the socket in one look, so that a server sending without
// pause cannot keep one call reading for ever.
inline constexpr size_t PumpMaxBytes = 64 * 1024;
// A server that turns a client away (another holds the line) says so and
// closes right after accepting (and negotiating); this long, and at least twice what the
// connection took, is given to that before the port counts as open.
inline constexpr uint32_t RawSettleMinMs = 20;
inline constexpr uint32_t RawSettleMaxMs = 1000;
// How long a purge before an addressed frame waits for the server to confirm it.
inline constexpr uint32_t PurgeConfirmMs = 500;
// The server's last words before closing, kept for the message.
inline constexpr size_t HeardMax = 200;

// Telnet (RFC 854) and its options.
inline constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr uint8_t OptionBinary = 0, OptionSuppressGoAhead = 3, OptionComPort = 44;
// RFC 2217 commands of the client; the server answers each with its code + 100.
inline constexpr uint8_t SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5, PurgeData = 12;
inline constexpr uint8_t ServerAnswer = 100;
// SET-CONTROL values, and PURGE-DATA's "the server's receive buffer".
inline constexpr uint8_t ControlNoFlow = 1, ControlDtrOn = 8, ControlDtrOff = 9, ControlRtsOn = 11, ControlRtsOff = 12;
inline constexpr uint8_t PurgeServerReceive = 1;

inline const std::u16string TcpScheme = u"tcp://";
inline const std::u16string SocketScheme = u"socket://";  // pyserial's spelling of raw TCP
inline const std::u16string TelnetScheme = u"rfc2217://";

// A network port's address: its kind, the host (without brackets) and the port.
struct TNetAddress {
    bool Telnet = false;
    std::string Host;  // without brackets
    uint16_t Port = 0;
};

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

// One connection: it owns its socket, closed with it.
struct TNetPort {
    TNetPort() = default;
    ~TNetPort() { SocketClose(Socket); }
    TNetPort(const TNetPort&) = delete;
    TNetPort& operator=(const TNetPort&) = delete;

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

// One deadline for every send and wait of a negotiation, while this lives.
class TDeadline {
public:
    TDeadline(TNetPort& port, uint32_t ms);
    ~TDeadline();
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;

private:
    TNetPort& Port;
};

// netport_address_common.cpp: the port's text.
std::string Lower(std::string text);
// "tcp://HOST:PORT" taken apart; false when it is not that form.
bool ParseNetAddress(const std::u16string& path, TNetAddress& address);
// A name under .invalid never resolves (RFC 6761): it is refused here, not asked of a name server.
bool NeverResolves(const std::string& host);

// netport_telnet_common.cpp: bytes both ways, telnet taken in and out.
uint32_t StallMs(const TNetPort& port);
bool SendRaw(TNetPort& port, const std::vector<uint8_t>& bytes);
void SendOption(TNetPort& port, uint8_t verb, uint8_t option);
void FlushAnswers(TNetPort& port);
// IAC SB COM-PORT-OPTION command value IAC SE, an IAC in the value doubled.
bool SendComPort(TNetPort& port, uint8_t command, const std::vector<uint8_t>& value);
// Takes in what the socket holds now (PumpMaxBytes at most), without waiting,
// and sends telnet's answers to it.
void Pump(TNetPort& port);
bool Ended(const TNetPort& port);
// Waits up to timeoutMs of tick time until done() holds or the connection ends.
bool WaitUntil(TNetPort& port, uint32_t timeoutMs, const std::function<bool()>& done);

// netport_words_common.cpp: failures in the operator's words, set as the last error.
std::string SecondsText(uint32_t ms);
uint32_t LostError(const TNetPort& port, bool opening);
uint32_t ConnectError(const TNetAddress& address, const TSocketConnect& result);

// netport_settings_common.cpp: opening and the line.
// The port is open unless the server turns the connection away at once.
bool Settle(TNetPort& port, uint32_t connectMs);
// Telnet: binary both ways and the COM port option, asked and answered.
bool NegotiateTelnet(TNetPort& port);
bool SetTelnetState(TNetPort& port, const TDCB& dcb);

}  // namespace platform::netport
