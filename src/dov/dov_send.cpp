// dov send: the transfer of the window's Send button, driven from the terminal.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "platform/errors.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace dov {

namespace {

// The moment as ISO 8601 local time with milliseconds: "2026-12-21T13:12:12.345+01:00".
std::string TimeText(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm local = *std::localtime(&seconds);
    char text[40], zone[8];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);
    const std::string z = zone;
    char out[64];
    std::snprintf(out, sizeof out, "%s.%03d%s", text, static_cast<int>(ms < 0 ? 0 : ms),
                  z.size() == 5 ? (z.substr(0, 3) + ":" + z.substr(3)).c_str() : "");
    return out;
}
std::string NowText() { return TimeText(std::chrono::system_clock::now()); }

// What dov send tells beside the transfer: --quiet keeps standard error to
// errors and the summary; --events puts one JSON object a line on standard
// output as things happen, so a long run can be followed and a kill loses nothing.
struct TSendOutput {
    std::ostream* Out = &std::cout;
    std::ostream* Err = &std::cerr;
    bool Quiet = false;
    bool Events = false;
    void Event(const char* event, const std::string& station, TJson fields = TJson::object()) const {
        if (!Events) return;
        TJson line{{"event", event}, {"time", NowText()}};
        if (!station.empty()) line["station"] = station;
        for (auto& [key, value] : fields.items()) line[key] = value;
        PrintRaw(*Out, JsonText(line) + "\n");
    }
};

// The stable word for a port failure, as the JSON documents name it.
std::string PortErrorKind(bool failed, uint32_t code, bool seenBefore) {
    if (!failed) return "port";
    if (code == 0) return "port name";
    switch (platform::ErrorKind(code)) {
    case platform::TErrorKind::AccessDenied: return "port access";
    case platform::TErrorKind::Busy: return "port busy";
    case platform::TErrorKind::NotFound: return seenBefore ? "port gone" : "port absent";
    case platform::TErrorKind::Gone: return "port gone";
    case platform::TErrorKind::NotATerminal: return "port not a terminal";
    default: return "port";
    }
}

// The terminal as the transfer's front end: progress on standard error, a bar
// on a terminal and one line per frame otherwise; messages on standard error.
// Label names the station in the progress and, when several are sent, in
// the messages ("station 0002").
class TTerminalView : public unit_Transfer::TTransferView {
public:
    TTerminalView(std::u16string port, bool addressed, const unit_Transfer::TStation& station, std::string label,
                  bool several, const TSendOutput& output)
        : Port(std::move(port)),
          Style(addressed ? u"One" : u"All"),
          Digits{u"", station.SNum01, station.SNum02, station.SNum03, station.SNum04},
          Label(std::move(label)),
          Several(several),
          // A bar only where a person watches standard error itself.
          Bar(output.Err == &std::cerr && platform::StandardErrorIsTerminal()),
          Output(output) {}

    std::u16string CommText() override { return Port; }
    std::u16string SendStyle() override { return Style; }
    void SetSendStyle(const std::u16string& caption) override { Style = caption; }
    void SetSendStyleEnabled(bool) override {}
    std::u16string StationDigit(int slot) override { return Digits[slot]; }
    void SetStationDigit(int slot, const std::u16string& caption, bool) override { Digits[slot] = caption; }
    void SetProgress(int position) override {
        if (position > 0) Sent = position;
        if (position > 0) Output.Event("frame", Station(), {{"block", position - 1}, {"sent", position}});
        if (Output.Quiet) return;
        const std::string label = Label.empty() ? "" : Label + ": ";
        if (Bar) {
            if (position == 0) {
                EndBar();
                return;
            }
            std::string bar(unit_Transfer::FrameBlocks, '.');
            for (int i = 0; i < position; ++i) bar[i] = '#';
            *Output.Err << "\r[" << bar << "] " << label << (position >= 0 && position < 10 ? " " : "") << position << "/"
                        << unit_Transfer::FrameBlocks << " frames";
            BarShown = true;
        } else if (position > 0) {
            *Output.Err << label << "frame " << position << "/" << unit_Transfer::FrameBlocks << " sent (block "
                        << position - 1 << ")\n";
        }
        Output.Err->flush();
    }
    void ProcessMessages() override {}
    void ShowMessage(const std::u16string& text) override {
        EndBar();
        Message = unit_File::TextToUtf8(text);
        // A device that was there for an earlier station and whose path is gone
        // now went away, as the transfer says of one that goes mid-frame.
        if (SeenBefore && PortCode != 0 && platform::ErrorKind(PortCode) == platform::TErrorKind::NotFound) {
            const std::string absent = "the device is not present";
            const size_t at = Message.find(absent);
            if (at != std::string::npos) Message.replace(at, absent.size(), "the device is no longer there");
        }
        *Output.Err << "dov send: " << (Several ? Label + ": " : "") << Message << "\n";
    }
    void CloseCommPanel() override {}
    void SendLogWaiting(const std::u16string& path) override {
        EndBar();
        *Output.Err << "dov send: " << (Several ? Label + ": " : "") << "waiting for the send log "
                    << Printable(path) << ": another program holds it (its lock); the transfer goes on "
                    << "once it is free (Ctrl+C stops)\n";
        Output.Err->flush();
    }
    void FrameAnswered(int block, const std::u16string& reply) override {
        ++Answered;
        std::string hex;
        for (const char16_t c : reply) hex += unit_File::HexText(c & 0xFF, 2);
        Replies.push_back({{"block", block}, {"bytes", hex}});
        Output.Event("reply", Station(), {{"block", block}, {"bytes", hex}});
    }
    void PortFailed(uint32_t code) override {
        PortCode = code;
        PortFailedSeen = true;
    }
    std::string Station() const { return unit_File::TextToUtf8(Digits[4] + Digits[3] + Digits[2] + Digits[1]); }

    int Sent = 0;
    int Answered = 0;
    TJson Replies = TJson::array();
    std::string Message;      // the last message shown
    bool PortFailedSeen = false;
    uint32_t PortCode = 0;
    bool SeenBefore = false;  // an earlier station's frames went out on this port

private:
    void EndBar() {
        if (!BarShown) return;
        *Output.Err << '\n';
        BarShown = false;
    }

    std::u16string Port;
    std::u16string Style;
    std::u16string Digits[5];
    std::string Label;
    bool Several;
    bool Bar;
    bool BarShown = false;
    const TSendOutput& Output;
};

// How a station's transfer ended, as the exit code needs it.
struct TSendOutcome {
    unit_Transfer::TTransferResult Result = unit_Transfer::TTransferResult::Sent;
    int Signal = 0;          // the termination signal that stopped it, 0 none
    bool LogFailed = false;  // the send log could not be written
    bool AnySent = false;    // a frame went out, to this station or an earlier one
};

// The exit code of a transfer's outcome: the one place that maps them.
int ExitCodeOf(const TSendOutcome& outcome) {
    if (outcome.Signal != 0) return ExitSignalBase + outcome.Signal;
    if (outcome.LogFailed) return outcome.AnySent ? ExitStopped : ExitBadInput;
    switch (outcome.Result) {
    case unit_Transfer::TTransferResult::Sent:
    case unit_Transfer::TTransferResult::Stopped: return ExitOK;
    case unit_Transfer::TTransferResult::SendError: return ExitSendError;
    case unit_Transfer::TTransferResult::PortError: return ExitPortError;
    case unit_Transfer::TTransferResult::EntryError:
    case unit_Transfer::TTransferResult::Busy: break;
    }
    return ExitBadInput;
}

// Signals end the transfer through its closing steps instead of the program
// (the port given back as it was found), while this lives.
class TTerminationCaught {
public:
    TTerminationCaught() { platform::TerminationRequestCatch(); }
    ~TTerminationCaught() { platform::TerminationRequestRelease(); }
    TTerminationCaught(const TTerminationCaught&) = delete;
    TTerminationCaught& operator=(const TTerminationCaught&) = delete;
};

// A result as the summary names it.
const char* ResultText(unit_Transfer::TTransferResult result) {
    switch (result) {
    case unit_Transfer::TTransferResult::Sent: return "sent";
    case unit_Transfer::TTransferResult::Stopped: return "stopped";
    case unit_Transfer::TTransferResult::SendError: return "Send Error";
    case unit_Transfer::TTransferResult::PortError: return "port error";
    case unit_Transfer::TTransferResult::EntryError:
    case unit_Transfer::TTransferResult::Busy: break;
    }
    return "not sent";
}

// One station's transfer (the broadcast address FFFF for "All").
struct TStationRun {
    uint16_t Station = 0xFFFF;
    bool Tried = false;
    int Sent = 0;
    int Answered = 0;
    unit_Transfer::TTransferResult Result = unit_Transfer::TTransferResult::Busy;
    std::string Start, End;         // ISO 8601, empty when not tried
    TJson Replies = TJson::array(); // per answered frame its block and the reply's bytes in hexadecimal
    std::string ErrorKind, ErrorMessage;
};

// A station as the document and the done event tell it.
TJson StationJson(const TStationRun& run, bool addressed) {
    return {{"station", unit_File::HexText(run.Station, 4)},
            {"sent", run.Sent},
            {"answered", addressed ? TJson(run.Answered) : TJson()},
            {"result", run.Tried ? ResultText(run.Result) : "not sent"},
            {"start", run.Start.empty() ? TJson() : TJson(run.Start)},
            {"end", run.End.empty() ? TJson() : TJson(run.End)},
            {"replies", run.Replies},
            {"error", run.ErrorKind.empty() ? TJson() : TJson{{"kind", run.ErrorKind}, {"message", run.ErrorMessage}}}};
}

}  // namespace

int Send(const TCommandArgs& args) {
    const std::string* port = args.Option("--port");
    if (!port) throw TUsageError("missing --port PORT");
    const std::string& file = args.Operands[0];
    const std::string* stationText = args.Option("--station");
    const bool addressed = stationText != nullptr;
    TSendOutput output;
    output.Out = args.Out;
    output.Err = args.Err;
    output.Quiet = args.Flag("--quiet");
    output.Events = args.Flag("--events");
    if (output.Events && args.Flag("--json")) throw TUsageError("--events and --json exclude each other");
    std::vector<TStationRun> runs;
    for (const uint16_t station : addressed ? StationListOption(*stationText) : std::vector<uint16_t>{0xFFFF}) {
        // Every device takes a frame addressed to FFFF: block 0 of a new
        // schedule would reach them all, and then no reply would be awaited.
        if (addressed && station == 0xFFFF)
            throw TUsageError("--station: FFFF is the broadcast address, not a station: without --station the "
                              "schedule is broadcast to every device");
        runs.emplace_back().Station = station;
    }
    if (const std::string* log = args.Option("--log")) unit_File::SetSendLogPath(unit_File::Utf8ToText(*log));
    if (const std::string* wait = args.Option("--wait")) {
        int32_t seconds = -1;
        if (!unit_File::TryStrToInt(unit_File::Utf8ToText(*wait), seconds) || seconds < 0 || seconds > 24 * 3600 ||
            wait->find('$') != std::string::npos)
            throw TUsageError("--wait needs a number of seconds from 0 to 86400, not '" + *wait + "'");
        unit_COMM::CommBusyWaitMs = static_cast<uint32_t>(seconds) * 1000u;
    }

    // A listed name or the port as typed: CommPortPath reads both.
    const std::u16string portName = unit_File::Utf8ToText(*port);

    // Nothing goes out of a schedule dov check rejects (a "pc" would arrive as
    // an empty entry, a 24:00 as a word the device cannot hold), unless asked.
    if (!args.Flag("--unchecked")) {
        const std::vector<TScheduleFault> faults = ScheduleFileFaults(file);
        if (!faults.empty())
            throw TCommandError("faults",
                                file + ": " + std::to_string(faults.size()) + (faults.size() == 1 ? " fault" : " faults") +
                                    " (dov check lists them); nothing was sent. --unchecked sends it as the window would",
                                ExitBadInput, faults);
    }
    // Before the first station: an entry that cannot be encoded stops them all.
    LoadSchedule(file);
    unit_COMM::CommSetLineDefaults();
    // One whole transfer per station; a station that does not answer leaves
    // the others their turn, anything else ends the run.
    TSendOutcome decisive;
    const TTerminationCaught caught;
    for (auto& run : runs) {
        const std::string label = addressed ? "station " + unit_File::HexText(run.Station, 4) : "";
        TTerminalView view(portName, addressed, StationOption(unit_File::HexText(run.Station, 4)), label,
                           runs.size() > 1, output);
        view.SeenBefore = decisive.AnySent;
        const std::string who = runs.size() > 1 ? label + ": " : "";
        run.Start = NowText();
        output.Event("start", unit_File::HexText(run.Station, 4));
        const auto finish = [&] {
            run.Tried = true;
            run.Sent = view.Sent;
            run.Answered = view.Answered;
            run.Replies = view.Replies;
            run.End = NowText();
            decisive.AnySent = decisive.AnySent || view.Sent > 0;
            if (run.Result == unit_Transfer::TTransferResult::PortError) {
                run.ErrorKind = PortErrorKind(view.PortFailedSeen, view.PortCode, view.SeenBefore);
                run.ErrorMessage = view.Message;
            } else if (run.Result == unit_Transfer::TTransferResult::SendError) {
                run.ErrorKind = "no reply";
                run.ErrorMessage = view.Message;
            }
            output.Event("done", "", StationJson(run, addressed));
        };
        try {
            run.Result = unit_Transfer::btn_SendClick(view);
        } catch (const unit_File::EInOutError& e) {
            // The send log cannot be written. Before any frame went out this
            // is a run that sent nothing (--log names a place that takes no file).
            decisive.LogFailed = true;
            decisive.AnySent = decisive.AnySent || view.Sent > 0;
            if (!decisive.AnySent) throw TCommandError("send log", e.what(), ExitBadInput);
            run.Result = unit_Transfer::TTransferResult::Stopped;
            run.ErrorKind = "send log";
            run.ErrorMessage = e.what();
            finish();
            *args.Err << "dov send: " << who << e.what() << "\n"
                      << "dov send: " << who << "stopped: " << view.Sent << " of " << unit_Transfer::FrameBlocks
                      << " frames went out\n";
            break;
        }
        // A stop while waiting for a port another sender holds (--wait) is a stop.
        if (run.Result == unit_Transfer::TTransferResult::PortError && platform::TerminationSignal() != 0)
            run.Result = unit_Transfer::TTransferResult::Stopped;
        if (run.Result == unit_Transfer::TTransferResult::Stopped && platform::TerminationSignal() != 0) {
            decisive.Signal = platform::TerminationSignal();
            run.ErrorKind = "stopped";
            run.ErrorMessage = "stopped by signal " + std::to_string(decisive.Signal) + " after " +
                               std::to_string(view.Sent) + " of " + std::to_string(unit_Transfer::FrameBlocks) +
                               " frames";
            finish();
            *args.Err << "dov send: " << who << "stopped: " << view.Sent << " of " << unit_Transfer::FrameBlocks
                      << " frames went out\n";
            break;
        }
        finish();
        if (run.Result == unit_Transfer::TTransferResult::SendError) {
            decisive.Result = run.Result;
            continue;
        }
        if (run.Result != unit_Transfer::TTransferResult::Sent) {
            decisive.Result = run.Result;
            break;
        }
    }

    const int exitCode = ExitCodeOf(decisive);
    // "Not Comm" opens no port: the frames are only logged, as in the window.
    const std::string path = unit_Transfer::IsNotComm(portName)
                                 ? unit_File::TextToUtf8(unit_Transfer::NotComm)
                                 : unit_File::TextToUtf8(unit_COMM::CommPortPath(portName));
    TJson error;  // null when all went out
    if (exitCode != ExitOK) {
        // A port, log or signal failure decides the run; else the stations that gave no reply.
        std::string silent;
        for (const auto& run : runs) {
            if (run.ErrorKind.empty()) continue;
            if (run.ErrorKind != "no reply") {
                error = {{"kind", run.ErrorKind},
                         {"message",
                          (addressed ? "station " + unit_File::HexText(run.Station, 4) + ": " : "") + run.ErrorMessage},
                         {"exit", exitCode}};
                break;
            }
            silent += (silent.empty() ? "" : ", ") + unit_File::HexText(run.Station, 4);
        }
        if (error.is_null() && !silent.empty())
            error = {{"kind", "no reply"}, {"message", "Send Error: no reply from station " + silent}, {"exit", exitCode}};
    }
    if (output.Events) {
        output.Event("end", "", {{"exit", exitCode}, {"error", error}});
    } else if (args.Flag("--json")) {
        TJson stations = TJson::array();
        for (const auto& run : runs) stations.push_back(StationJson(run, addressed));
        PrintJson(*args.Out, {{"file", file},
                   {"port", path},
                   {"style", addressed ? "One" : "All"},
                   {"stations", stations},
                   {"exit", exitCode},
                   {"error", error}});
    } else if (addressed) {
        std::string out;
        for (const auto& run : runs)
            out += "station " + unit_File::HexText(run.Station, 4) + ": " + std::to_string(run.Answered) + " of " +
                   std::to_string(unit_Transfer::FrameBlocks) + " frames answered, " +
                   (run.Tried ? ResultText(run.Result) : "not sent") + "\n";
        PrintRaw(*args.Out, out);
    } else if (runs[0].Result == unit_Transfer::TTransferResult::Sent) {
        if (unit_Transfer::IsNotComm(portName))
            *args.Out << runs[0].Sent << " frames logged, no port (Not Comm)\n";
        else
            *args.Out << runs[0].Sent << " frames sent to " << Printable(unit_File::Utf8ToText(path)) << "\n";
    }
    return exitCode;
}

}  // namespace dov
