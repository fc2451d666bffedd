// dov simulate: a virtual device on a pseudo-terminal, for trying a set-up
// without hardware. It decodes every frame that arrives and answers the
// addressed ones as a device would.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "dov/dov.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/socket.h"
#include "platform/terminal.h"
#include "unit_Transfer.h"

namespace dov {

namespace {


constexpr uint16_t BroadcastAddress = 0xFFFF;
// A frame that stops short is taken as it is after this long without a byte.
constexpr uint32_t FrameGapMs = 200;
// How long the line stays open after block 14.
constexpr uint32_t LingerMs = 1000;

// "06 15"
std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) out += (i ? " " : "") + unit_File::HexText(bytes[i], 2);
    return out;
}

// "0615" -> 06 15; false unless whole bytes of hexadecimal digits.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
    if (text.empty() || text.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = unit_File::HexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = unit_File::HexDigitValue(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// The device's end of a raw TCP line (--listen): one sender at a time, the
// next taken once it has gone, as a device server's port does.
struct TListenLine {
    platform::SocketHandle Listener = platform::InvalidSocket;
    platform::SocketHandle Client = platform::InvalidSocket;

    ~TListenLine() {
        platform::SocketClose(Client);
        platform::SocketClose(Listener);
    }
    // As PseudoTerminalRead: got 0 when nothing came within timeoutMs.
    bool Read(uint8_t* buffer, size_t size, uint32_t timeoutMs, size_t& got) {
        got = 0;
        if (Client == platform::InvalidSocket) {
            platform::SocketAccept(Listener, timeoutMs, Client);
            return true;
        }
        if (platform::SocketWaitReadable(Client, timeoutMs) == platform::TWaitState::NotYet) return true;
        bool closed = false;
        if (!platform::SocketReceive(Client, buffer, size, got, closed) || closed) {
            platform::SocketClose(Client);
            Client = platform::InvalidSocket;
        }
        return true;
    }
    bool Write(const uint8_t* data, size_t count) {
        return Client != platform::InvalidSocket && platform::SocketSend(Client, data, count, 1000);
    }
};

struct TSimulator {
    // Answer only these, a bus of devices; none: any addressed frame. Waiting:
    // those whose block 14 has not come yet.
    std::vector<uint16_t> Stations, Waiting;
    std::optional<int32_t> SilentAfter;           // answers in all, then silence
    std::map<uint16_t, int32_t> SilentAfterFor;   // answers per station, then silence
    std::map<uint16_t, int32_t> AnsweredBy;
    bool Keep = false;                             // stays up after block 14, until Ctrl+C
    bool Complete = false;                         // block 14 came (for each station of the bus)
    std::vector<uint8_t> Reply{0x06};
    platform::TPseudoTerminal Pty;
    std::optional<TListenLine> Listen;  // --listen: a TCP line instead of the pseudo-terminal
    // Each line is flushed as it is made: a reader follows the frames as they come.
    std::ostream* Out = &std::cout;

    int Frames = 0;
    int Faulty = 0;
    int Answered = 0;
    size_t Stray = 0;
    bool Done = false;

    // One line for a frame: what it carries, what is wrong with it, what the device did.
    void TakeFrame(const std::vector<uint8_t>& bytes) {
        const unit_Transfer::TFrameCheck check = unit_Transfer::CheckFrame(bytes);
        ++Frames;
        std::ostringstream line;
        line << "frame " << Frames << ": block ";
        if (check.Block >= 0) line << check.Block; else line << "?";
        line << ", station " << (bytes.size() >= 3 ? unit_File::HexText(check.Station, 4) : std::string("?"));
        if (check.Block >= 0 && check.Block < unit_Transfer::FrameBlocks) {
            const int first = check.Block * unit_Transfer::FrameEntries + 1;
            line << ", entries " << first << "-" << first + unit_Transfer::FrameEntries - 1 << ":";
            int shown = 0;
            for (size_t k = 0; k < check.Words.size(); ++k) {
                const std::string entry = unit_Transfer::DescribeEntryWord(check.Words[k]);
                if (entry.empty()) continue;
                line << (shown++ ? ", " : " ") << first + static_cast<int>(k) << " " << entry;
            }
            if (shown == 0) line << " all empty";
        }
        if (check.OK()) {
            line << "; ok";
        } else {
            ++Faulty;
            line << "; FAULT " << check.Faults();
        }
        const bool addressed = bytes.size() >= 3 && check.Station != BroadcastAddress;
        const bool mine = Stations.empty() || std::find(Stations.begin(), Stations.end(), check.Station) != Stations.end();
        if (addressed && check.OK() && mine) {
            const auto own = SilentAfterFor.find(check.Station);
            const bool speaks = own != SilentAfterFor.end() ? AnsweredBy[check.Station] < own->second
                                                            : !SilentAfter || Answered < *SilentAfter;
            if (speaks) {
                LineWrite(Reply.data(), Reply.size());
                ++Answered;
                ++AnsweredBy[check.Station];
                line << "; answered " << HexBytes(Reply);
            } else {
                line << "; silent";
            }
        }
        *Out << line.str() << std::endl;
        // The run ends with a broadcast block 14, or once each station has had its own.
        if (check.OK() && check.Block == unit_Transfer::FrameBlocks - 1) {
            Waiting.erase(std::remove(Waiting.begin(), Waiting.end(), check.Station), Waiting.end());
            Complete = Complete || Stations.empty() || !addressed || Waiting.empty();
            Done = Complete && !Keep;
        }
    }

    void TakeStray(std::vector<uint8_t>& stray) {
        if (stray.empty()) return;
        Stray += stray.size();
        *Out << "stray bytes outside a frame: " << HexBytes(stray) << std::endl;
        stray.clear();
    }

    // Bytes as they came off the line: a frame starts at STX and is taken at
    // 79 bytes; anything before an STX is stray.
    void TakeBytes(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count && !Done; ++i) {
            const uint8_t byte = bytes[i];
            if (Frame.empty() && byte != unit_COMM::STX) {
                StrayBytes.push_back(byte);
                continue;
            }
            TakeStray(StrayBytes);
            Frame.push_back(byte);
            if (Frame.size() == static_cast<size_t>(unit_COMM::FrameLength)) {
                TakeFrame(Frame);
                Frame.clear();
            }
        }
    }

    // The line went quiet: a frame that stopped short is taken as it is.
    void TakeGap() {
        if (!Frame.empty()) TakeFrame(Frame);
        Frame.clear();
        TakeStray(StrayBytes);
    }

    void Finish() {
        TakeGap();
        const std::string lastBlock = std::to_string(unit_Transfer::FrameBlocks - 1);
        *Out << "summary: " << Frames << " frames, " << Faulty << " with faults, " << Answered << " answered, "
             << Stray << " stray bytes"
             << (Complete ? "; block " + lastBlock + " received" : "; stopped before block " + lastBlock)
             << std::endl;
    }

    bool LineRead(uint8_t* buffer, size_t size, uint32_t timeoutMs, size_t& got) {
        if (Listen) return Listen->Read(buffer, size, timeoutMs, got);
        return platform::PseudoTerminalRead(Pty, buffer, size, timeoutMs, got);
    }
    bool LineWrite(const uint8_t* data, size_t count) {
        if (Listen) return Listen->Write(data, count);
        return platform::PseudoTerminalWrite(Pty, data, count);
    }

    void Run() {
        uint32_t lastByte = platform::GetTickCount();
        uint8_t buffer[512];
        while (!Done && !platform::TerminationRequested()) {
            size_t got = 0;
            if (!LineRead(buffer, sizeof buffer, 100, got)) break;
            if (got == 0) {
                if (platform::GetTickCount() - lastByte > FrameGapMs) TakeGap();
                continue;
            }
            lastByte = platform::GetTickCount();
            TakeBytes(buffer, got);
        }
        // The sender takes the last reply in some 500 ms after it came; closing
        // the line at once would hang it up under the reply.
        const uint32_t doneAt = platform::GetTickCount();
        while (Done && !platform::TerminationRequested() && platform::GetTickCount() - doneAt < LingerMs) {
            size_t got = 0;
            if (!LineRead(buffer, sizeof buffer, 100, got)) break;
        }
        Finish();
    }

    std::vector<uint8_t> Frame, StrayBytes;  // being collected
};

}  // namespace

void SimulateDecode(const std::vector<uint8_t>& bytes, std::ostream& out) {
    TSimulator simulator;
    simulator.Out = &out;
    simulator.TakeBytes(bytes.data(), bytes.size());
    simulator.Finish();
}

int Simulate(const TCommandArgs& args) {
    TSimulator simulator;
    simulator.Out = args.Out;
    if (const std::string* text = args.Option("--station")) simulator.Stations = simulator.Waiting = StationListOption(*text);
    if (const std::string* text = args.Option("--silent-after")) {
        const auto count = [](const std::string& item, const std::string& whole) {
            int32_t value;
            if (!unit_File::TryStrToInt(unit_File::Utf8ToText(item), value) || value < 0 ||
                item.find('$') != std::string::npos)
                throw TUsageError("--silent-after needs a number of frames, 0 or more, or STATION:N,... (0002:3), not '" +
                                  whole + "'");
            return value;
        };
        if (text->find(':') == std::string::npos) {
            simulator.SilentAfter = count(*text, *text);
        } else {
            // Per station: "0002:3,0005:0", each station's own answers counted.
            for (size_t from = 0; from <= text->size();) {
                const size_t comma = std::min(text->find(',', from), text->size());
                const std::string item = text->substr(from, comma - from);
                const size_t colon = item.find(':');
                if (colon == std::string::npos)
                    throw TUsageError("'" + item + "' in --silent-after '" + *text + "' is not STATION:N");
                const int32_t n = count(item.substr(colon + 1), *text);
                for (const uint16_t station : StationListOption(item.substr(0, colon)))
                    if (!simulator.SilentAfterFor.emplace(station, n).second)
                        throw TUsageError("station " + unit_File::HexText(station, 4) +
                                          " is given twice in --silent-after '" + *text + "'");
                from = comma + 1;
            }
        }
    }
    simulator.Keep = args.Flag("--keep");
    if (const std::string* text = args.Option("--reply")) {
        if (!ParseHexBytes(*text, simulator.Reply))
            throw TUsageError("--reply needs bytes in hexadecimal, as 06 or 0615, not '" + *text + "'");
    }

    if (!args.Option("--listen") && !platform::PseudoTerminalsExist())
        throw TUsageError("this system has no pseudo-terminals: the simulator here is --listen PORT, a device on "
                          "tcp://127.0.0.1:PORT (--listen 0: any free port)");
    platform::TerminationRequestCatch();
    if (const std::string* text = args.Option("--listen")) {
        int32_t port;
        if (!unit_File::TryStrToInt(unit_File::Utf8ToText(*text), port) || port < 0 || port > 65535 ||
            text->find('$') != std::string::npos)
            throw TUsageError("--listen needs a TCP port, 1 to 65535 (0: any free one), not '" + *text + "'");
        // Loopback only: a simulator is for trying a set-up on this machine.
        simulator.Listen.emplace();
        uint16_t bound = 0;
        if (!platform::SocketListen("127.0.0.1", static_cast<uint16_t>(port), 1, simulator.Listen->Listener, bound)) {
            *args.Err << "dov simulate: cannot listen on 127.0.0.1 port " << port << ": "
                      << platform::SysErrorMessage(platform::LastError()) << "\n";
            return ExitPortError;
        }
        *args.Out << "tcp://127.0.0.1:" << bound << std::endl;
        simulator.Run();
        return ExitOK;
    }
    if (!platform::PseudoTerminalOpen(simulator.Pty)) {
        *args.Err << "dov simulate: cannot make a pseudo-terminal: "
                  << platform::SysErrorMessage(platform::LastError()) << "\n";
        return ExitPortError;
    }
    const std::string* link = args.Option("--link");
    if (link && !platform::PseudoTerminalLink(simulator.Pty, unit_File::Utf8ToText(*link))) {
        const uint32_t code = platform::LastError();
        platform::PseudoTerminalClose(simulator.Pty);
        throw TCommandError("link", "cannot make the link " + unit_File::PrintableText(*link) + ": " + platform::SysErrorMessage(code), ExitBadInput);
    }
    // With --link the link is the name to give; its line is the same device.
    *args.Out << (link ? unit_File::PrintableText(*link) : unit_File::TextToUtf8(simulator.Pty.SlavePath)) << std::endl;
    platform::PseudoTerminalAnnounce(simulator.Pty);
    simulator.Run();
    platform::PseudoTerminalWithdraw();
    if (link) platform::PseudoTerminalUnlink(simulator.Pty, unit_File::Utf8ToText(*link));
    platform::PseudoTerminalClose(simulator.Pty);
    return ExitOK;
}

}  // namespace dov
