// dov send: the transfer of the window's Send button, driven from the terminal.
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace dov {

namespace {


// The terminal as the transfer's front end: progress on standard error, a bar
// on a terminal and one line per frame otherwise; messages on standard error.
// Label names the station in the progress and, when several are sent, in
// the messages ("station 0002").
class TTerminalView : public TTransferView {
public:
    TTerminalView(std::u16string port, bool addressed, const TStation& station, std::string label, bool several)
        : Port(std::move(port)), Style(addressed ? u"One" : u"All"),
          Digits{u"", station.SNum01, station.SNum02, station.SNum03, station.SNum04}, Label(std::move(label)),
          Several(several), Bar(platform::StandardErrorIsTerminal()) {}

    std::u16string CommText() override { return Port; }
    std::u16string SendStyle() override { return Style; }
    void SetSendStyle(const std::u16string& caption) override { Style = caption; }
    void SetSendStyleEnabled(bool) override {}
    std::u16string StationDigit(int slot) override { return Digits[slot]; }
    void SetStationDigit(int slot, const std::u16string& caption, bool) override { Digits[slot] = caption; }
    void SetProgress(int position) override {
        if (position > 0) Sent = position;
        const std::string label = Label.empty() ? "" : Label + ": ";
        if (Bar) {
            if (position == 0) {
                EndBar();
                return;
            }
            std::string bar(FrameBlocks, '.');
            for (int i = 0; i < position; ++i) bar[i] = '#';
            std::fprintf(stderr, "\r[%s] %s%2d/%d frames", bar.c_str(), label.c_str(), position, FrameBlocks);
            BarShown = true;
        } else if (position > 0) {
            std::fprintf(stderr, "%sframe %d/%d sent (block %d)\n", label.c_str(), position, FrameBlocks, position - 1);
        }
        std::fflush(stderr);
    }
    void ProcessMessages() override {}
    void ShowMessage(const std::u16string& text) override {
        EndBar();
        std::cerr << "dov send: " << (Several ? Label + ": " : "") << TextToUtf8(text) << "\n";
    }
    void CloseCommPanel() override {}
    void FrameAnswered(int) override { ++Answered; }

    int Sent = 0;
    int Answered = 0;

private:
    void EndBar() {
        if (!BarShown) return;
        std::fputc('\n', stderr);
        BarShown = false;
    }

    std::u16string Port;
    std::u16string Style;
    std::u16string Digits[5];
    std::string Label;
    bool Several;
    bool Bar;
    bool BarShown = false;
};

// How a station's transfer ended, as the exit code needs it.
struct TSendOutcome {
    TTransferResult Result = TTransferResult::Sent;
    int Signal = 0;          // the termination signal that stopped it, 0 none
    bool LogFailed = false;  // the send log could not be written
    bool AnySent = false;    // a frame went out, to this station or an earlier one
};

// The exit code of a transfer's outcome: the one place that maps them.
int ExitCodeOf(const TSendOutcome& outcome) {
    if (outcome.Signal != 0) return ExitSignalBase + outcome.Signal;
    if (outcome.LogFailed) return outcome.AnySent ? ExitStopped : ExitBadInput;
    switch (outcome.Result) {
    case TTransferResult::Sent:
    case TTransferResult::Stopped: return ExitOK;
    case TTransferResult::SendError: return ExitSendError;
    case TTransferResult::PortError: return ExitPortError;
    case TTransferResult::EntryError:
    case TTransferResult::Busy: break;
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
const char* ResultText(TTransferResult result) {
    switch (result) {
    case TTransferResult::Sent: return "sent";
    case TTransferResult::Stopped: return "stopped";
    case TTransferResult::SendError: return "Send Error";
    case TTransferResult::PortError: return "port error";
    case TTransferResult::EntryError:
    case TTransferResult::Busy: break;
    }
    return "not sent";
}

// One station's transfer (the broadcast address FFFF for "All").
struct TStationRun {
    uint16_t Station = 0xFFFF;
    bool Tried = false;
    int Sent = 0;
    int Answered = 0;
    TTransferResult Result = TTransferResult::Busy;
};

}  // namespace

int Send(const TCommandArgs& args) {
    const std::string* port = args.Option("--port");
    if (!port) throw TUsageError("missing --port PORT");
    const std::string& file = args.Operands[0];
    const std::string* stationText = args.Option("--station");
    const bool addressed = stationText != nullptr;
    std::vector<TStationRun> runs;
    for (const uint16_t station : addressed ? StationListOption(*stationText) : std::vector<uint16_t>{0xFFFF}) {
        // Every device takes a frame addressed to FFFF: block 0 of a new
        // schedule would reach them all, and then no reply would be awaited.
        if (addressed && station == 0xFFFF)
            throw TUsageError("--station: FFFF is the broadcast address, not a station: without --station the "
                              "schedule is broadcast to every device");
        runs.push_back(TStationRun{station});
    }
    if (const std::string* log = args.Option("--log")) SetSendLogPath(Utf8ToText(*log));

    // A listed name or the port as typed: CommPortPath reads both.
    const std::u16string portName = Utf8ToText(*port);

    // Before the first station: an entry that cannot be encoded stops them all.
    LoadSchedule(file);
    CommSetLineDefaults();
    // One whole transfer per station; a station that does not answer leaves
    // the others their turn, anything else ends the run.
    TSendOutcome decisive;
    const TTerminationCaught caught;
    for (auto& run : runs) {
        const std::string label = addressed ? "station " + HexText(run.Station, 4) : "";
        TTerminalView view(portName, addressed, StationOption(HexText(run.Station, 4)), label, runs.size() > 1);
        const std::string who = runs.size() > 1 ? label + ": " : "";
        try {
            run.Result = btn_SendClick(view);
        } catch (const EInOutError& e) {
            // The send log cannot be written. Before any frame went out this
            // is a run that sent nothing (--log names a place that takes no file).
            decisive.LogFailed = true;
            decisive.AnySent = decisive.AnySent || view.Sent > 0;
            if (!decisive.AnySent) throw;
            run.Tried = true;
            run.Sent = view.Sent;
            run.Answered = view.Answered;
            run.Result = TTransferResult::Stopped;
            std::cerr << "dov send: " << who << e.what() << "\n"
                      << "dov send: " << who << "stopped: " << view.Sent << " of " << FrameBlocks
                      << " frames went out\n";
            break;
        }
        run.Tried = true;
        run.Sent = view.Sent;
        run.Answered = view.Answered;
        decisive.AnySent = decisive.AnySent || view.Sent > 0;
        if (run.Result == TTransferResult::Stopped && platform::TerminationSignal() != 0) {
            decisive.Signal = platform::TerminationSignal();
            std::cerr << "dov send: " << who << "stopped: " << view.Sent << " of " << FrameBlocks
                      << " frames went out\n";
            break;
        }
        if (run.Result == TTransferResult::SendError) {
            decisive.Result = run.Result;
            continue;
        }
        if (run.Result != TTransferResult::Sent) {
            decisive.Result = run.Result;
            break;
        }
    }

    const std::string path = TextToUtf8(CommPortPath(portName));
    if (args.Flag("--json")) {
        TJson stations = TJson::array();
        for (const auto& run : runs)
            stations.push_back({{"station", HexText(run.Station, 4)},
                                {"sent", run.Sent},
                                {"answered", addressed ? TJson(run.Answered) : TJson()},
                                {"result", run.Tried ? ResultText(run.Result) : "not sent"}});
        PrintJson({{"file", file}, {"port", path}, {"style", addressed ? "One" : "All"}, {"stations", stations}});
    } else if (addressed) {
        std::string out;
        for (const auto& run : runs)
            out += "station " + HexText(run.Station, 4) + ": " + std::to_string(run.Answered) + " of " +
                   std::to_string(FrameBlocks) + " frames answered, " + (run.Tried ? ResultText(run.Result) : "not sent") +
                   "\n";
        PrintRaw(out);
    } else if (runs[0].Result == TTransferResult::Sent) {
        std::cout << runs[0].Sent << " frames sent to " << Printable(Utf8ToText(path)) << "\n";
    }
    return ExitCodeOf(decisive);
}

}  // namespace dov
