// dov send: the transfer of the window's Send button, driven from the terminal.
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace dov {

namespace {

const char* const SendHelp =
    "Usage: dov send FILE --port PORT [--station HHHH] [--log FILE]\n"
    "Sends the schedule file FILE to the device as 15 frames, as the Send button does.\n"
    "PORT is a device path (/dev/ttyUSB0, /dev/pts/3) or a name as 'dov ports' prints it.\n"
    "With --station the frames are addressed to station HHHH (four hexadecimal digits,\n"
    "as the digit panels show them) and each waits for the device's reply; without it\n"
    "they are broadcast, one a second. Every frame is appended to the send log,\n"
    "SendLog.Dat in the program directory unless --log names another file.\n"
    "Exit codes: 0 all sent, 1 bad input (nothing sent), 2 the device did not answer\n"
    "(\"Send Error\"), 3 the port cannot be used (the message says why).\n";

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

int Send(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << SendHelp;
        return ExitOK;
    }
    const TCommandArgs parsed = ParseCommandArgs(args, {"--port", "--station", "--log"}, 1);
    if (!parsed.Error.empty()) return UsageError("send", parsed.Error);
    if (parsed.Operands.empty()) return UsageError("send", "missing schedule FILE");
    const std::string* port = parsed.Option("--port");
    if (!port || port->empty()) return UsageError("send", "missing --port PORT");
    const std::string& file = parsed.Operands[0];

    TStation station = BroadcastStation;
    const std::string* stationText = parsed.Option("--station");
    if (stationText) {
        try {
            station = StationFromText(Utf8ToText(*stationText));
        } catch (const EConvertError& e) {
            return UsageError("send", e.what());
        }
    }
    if (const std::string* log = parsed.Option("--log")) SetSendLogPath(Utf8ToText(*log));

    // A bare device path becomes a name that holds it, as the port list shows names.
    std::u16string portName = Utf8ToText(*port);
    if (portName.find(CommPortMarker()) == std::u16string::npos) portName = portName + u" (" + portName + u")";

    try {
        ReadPrgFile(Utf8ToText(file));
    } catch (const EInOutError& e) {
        std::cerr << "dov send: " << e.what() << "\n";
        return ExitBadInput;
    }
    CommSetLineDefaults();
    TTerminalView view(portName, stationText != nullptr, station);
    TTransferResult result;
    try {
        result = btn_SendClick(view);
    } catch (const EInOutError& e) {
        // The send log cannot be written (--log names a place that takes no file).
        std::cerr << "dov send: " << e.what() << "\n";
        return ExitBadInput;
    }
    switch (result) {
    case TTransferResult::Sent:
    case TTransferResult::Stopped:
        std::cout << view.Sent << " frames sent to " << TextToUtf8(CommPortPath(portName)) << "\n";
        return ExitOK;
    case TTransferResult::SendError: return ExitSendError;
    case TTransferResult::PortError: return ExitPortError;
    case TTransferResult::EntryError:
    case TTransferResult::Busy: break;
    }
    return ExitBadInput;
}

}  // namespace dov
