// dov send: the transfer of the window's Send button, driven from the terminal.
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace dov {

namespace {


// The terminal as the transfer's front end: progress on standard error, a bar
// on a terminal and one line per frame otherwise; messages on standard error.
class TTerminalView : public TTransferView {
public:
    TTerminalView(std::u16string port, bool addressed, const TStation& station)
        : Port(std::move(port)), Style(addressed ? u"One" : u"All"),
          Digits{u"", station.SNum01, station.SNum02, station.SNum03, station.SNum04},
          Bar(platform::StandardErrorIsTerminal()) {}

    std::u16string CommText() override { return Port; }
    std::u16string SendStyle() override { return Style; }
    void SetSendStyle(const std::u16string& caption) override { Style = caption; }
    void SetSendStyleEnabled(bool) override {}
    std::u16string StationDigit(int slot) override { return Digits[slot]; }
    void SetStationDigit(int slot, const std::u16string& caption, bool) override { Digits[slot] = caption; }
    void SetProgress(int position) override {
        if (position > 0) Sent = position;
        if (Bar) {
            if (position == 0) {
                EndBar();
                return;
            }
            std::string bar(FrameBlocks, '.');
            for (int i = 0; i < position; ++i) bar[i] = '#';
            std::fprintf(stderr, "\r[%s] %2d/%d frames", bar.c_str(), position, FrameBlocks);
            BarShown = true;
        } else if (position > 0) {
            std::fprintf(stderr, "frame %d/%d sent (block %d)\n", position, FrameBlocks, position - 1);
        }
        std::fflush(stderr);
    }
    void ProcessMessages() override {}
    void ShowMessage(const std::u16string& text) override {
        EndBar();
        std::cerr << "dov send: " << TextToUtf8(text) << "\n";
    }
    void CloseCommPanel() override {}

    int Sent = 0;

private:
    void EndBar() {
        if (!BarShown) return;
        std::fputc('\n', stderr);
        BarShown = false;
    }

    std::u16string Port;
    std::u16string Style;
    std::u16string Digits[5];
    bool Bar;
    bool BarShown = false;
};

}  // namespace

namespace {

// The exit code of a transfer's result: the one place that maps them.
int ExitCodeOf(TTransferResult result) {
    switch (result) {
    case TTransferResult::Sent:
    case TTransferResult::Stopped: return ExitOK;
    case TTransferResult::SendError: return ExitSendError;
    case TTransferResult::PortError: return ExitPortError;
    case TTransferResult::EntryError:
    case TTransferResult::Busy: break;
    }
    return ExitBadInput;
}

}  // namespace

int Send(const TCommandArgs& args) {
    const std::string* port = args.Option("--port");
    if (!port) throw TUsageError("missing --port PORT");
    const std::string& file = args.Operands[0];
    const std::string* stationText = args.Option("--station");
    const TStation station = stationText ? StationOption(*stationText) : BroadcastStation;
    if (const std::string* log = args.Option("--log")) SetSendLogPath(Utf8ToText(*log));

    // A bare device path becomes a name that holds it, as the port list shows names.
    std::u16string portName = Utf8ToText(*port);
    if (portName.find(CommPortMarker()) == std::u16string::npos) portName = portName + u" (" + portName + u")";

    ReadPrgFile(Utf8ToText(file));
    CommSetLineDefaults();
    TTerminalView view(portName, stationText != nullptr, station);
    // A send log that cannot be written (--log names a place that takes no
    // file) leaves as EInOutError: main reports it.
    const TTransferResult result = btn_SendClick(view);
    if (result == TTransferResult::Sent || result == TTransferResult::Stopped)
        std::cout << view.Sent << " frames sent to " << TextToUtf8(CommPortPath(portName)) << "\n";
    return ExitCodeOf(result);
}

}  // namespace dov
