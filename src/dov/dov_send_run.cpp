// dov send's run: one whole transfer per station in turn, through the transfer
// of the window's Send button, with the terminal as its front end.
#include "dov/dov_send.h"

#include "platform/errors.h"
#include "platform/serial.h"
#include "platform/terminal.h"
#include "unit_COMM.h"

namespace dov {

namespace {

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
                    << unit_File::PrintableText(path) << ": another program holds it (its lock); the transfer goes on "
                    << "once it is free (Ctrl+C stops)\n";
        Output.Err->flush();
    }
    void PortNotice(const std::u16string& text) override {
        EndBar();
        *Output.Err << "dov send: " << (Several ? Label + ": " : "") << "note: " << unit_File::TextToUtf8(text) << "\n";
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

// What the station's transfer leaves in its run, and the done event.
void FinishStation(TStationRun& run, const TTerminalView& view, TSendOutcome& decisive, bool addressed,
                   const TSendOutput& output) {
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
}

// One station's whole transfer; false when it ends the run (a port error, a
// send log failure, a signal), true when the next station has its turn.
bool RunStation(TStationRun& run, const TSendPlan& plan, const TSendOutput& output, TSendOutcome& decisive) {
    const bool several = plan.Stations.size() > 1;
    const std::string label = plan.Addressed ? "station " + unit_File::HexText(run.Station, 4) : "";
    TTerminalView view(unit_File::Utf8ToText(plan.Port), plan.Addressed, StationOption(unit_File::HexText(run.Station, 4)),
                       label, several, output);
    view.SeenBefore = decisive.AnySent;
    const std::string who = several ? label + ": " : "";
    const auto stoppedLine = [&] {
        *output.Err << "dov send: " << who << "stopped: " << view.Sent << " of " << unit_Transfer::FrameBlocks
                    << " frames went out\n";
    };
    run.Start = NowText();
    output.Event("start", unit_File::HexText(run.Station, 4));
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
        FinishStation(run, view, decisive, plan.Addressed, output);
        *output.Err << "dov send: " << who << e.what() << "\n";
        stoppedLine();
        return false;
    }
    // A stop while waiting for a port another sender holds (--wait) is a stop.
    if (run.Result == unit_Transfer::TTransferResult::PortError && platform::TerminationSignal() != 0)
        run.Result = unit_Transfer::TTransferResult::Stopped;
    if (run.Result == unit_Transfer::TTransferResult::Stopped && platform::TerminationSignal() != 0) {
        decisive.Signal = platform::TerminationSignal();
        run.ErrorKind = "stopped";
        run.ErrorMessage = "stopped by signal " + std::to_string(decisive.Signal) + " after " +
                           std::to_string(view.Sent) + " of " + std::to_string(unit_Transfer::FrameBlocks) + " frames";
        FinishStation(run, view, decisive, plan.Addressed, output);
        stoppedLine();
        return false;
    }
    FinishStation(run, view, decisive, plan.Addressed, output);
    if (run.Result == unit_Transfer::TTransferResult::Sent) return true;
    decisive.Result = run.Result;
    return run.Result == unit_Transfer::TTransferResult::SendError;
}

}  // namespace

TSendRun RunSend(const TSendPlan& plan, const TSendOutput& output) {
    TSendRun run;
    for (const uint16_t station : plan.Stations) run.Stations.emplace_back().Station = station;
    for (auto& station : run.Stations)
        if (!RunStation(station, plan, output, run.Decisive)) break;
    return run;
}

void TSendOutput::Event(const char* event, const std::string& station, TJson fields) const {
    if (!Events) return;
    TJson line{{"event", event}, {"time", NowText()}};
    if (!station.empty()) line["station"] = station;
    for (auto& [key, value] : fields.items()) line[key] = value;
    PrintRaw(*Out, JsonText(line) + "\n");
}

}  // namespace dov
