// dov frames: the 15 frames a transfer of a schedule file would send, each as
// its send-log frame line.
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace dov {

namespace {

const char* const FramesHelp =
    "Usage: dov frames FILE [--station HHHH]\n"
    "Prints the 15 frames that sending the schedule file FILE would put on the line,\n"
    "blocks 0 to 14 in order, each as its send-log frame line (a blank, then every\n"
    "byte as two hexadecimal digits and a comma). HHHH is the station address as the\n"
    "four digit panels show it; without --station the broadcast address FFFF is used.\n"
    "When an entry cannot be encoded nothing is printed, the entry and the field are\n"
    "named on standard error, and the exit code is 1.\n";

}  // namespace

int Frames(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << FramesHelp;
        return ExitOK;
    }
    const TCommandArgs parsed = ParseCommandArgs(args, {"--station"}, 1);
    if (!parsed.Error.empty()) return UsageError("frames", parsed.Error);
    if (parsed.Operands.empty()) return UsageError("frames", "missing schedule FILE");
    const std::string& file = parsed.Operands[0];

    TStation station = BroadcastStation;
    if (const std::string* text = parsed.Option("--station")) {
        try {
            station = StationFromText(Utf8ToText(*text));
        } catch (const EConvertError& e) {
            return UsageError("frames", e.what());
        }
    }
    try {
        ReadPrgFile(Utf8ToText(file));
        CheckPrgEncodable();
        // The whole output is made first, so that a failure prints nothing on standard output.
        std::string out;
        for (int block = 0; block < FrameBlocks; ++block) {
            const auto bytes = CommSendBytes(PrgFrame(block, station));
            out += TextToUtf8(SendLogFrameLine(bytes.data(), bytes.size()));
            out += '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    } catch (const TFrameEncodeError& e) {
        std::cerr << "dov frames: " << file << ": " << e.what() << "\n";
        return ExitBadInput;
    } catch (const EInOutError& e) {
        std::cerr << "dov frames: " << e.what() << "\n";
        return ExitBadInput;
    }
    return ExitOK;
}

}  // namespace dov
