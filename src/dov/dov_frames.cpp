// dov frames: the 15 frames a transfer of a schedule file would send, each as
// its send-log frame line.
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace dov {

namespace {


}  // namespace

int Frames(const TCommandArgs& args) {
    const std::string& file = args.Operands[0];
    const std::string* stationText = args.Option("--station");
    const TStation station = stationText ? StationOption(*stationText) : BroadcastStation;
    LoadSchedule(file);
    // The whole output is made first, so that a failure prints nothing on standard output.
    std::string out;
    for (int block = 0; block < FrameBlocks; ++block) {
        const auto bytes = CommSendBytes(PrgFrame(block, station));
        out += TextToUtf8(SendLogFrameLine(bytes.data(), bytes.size()));
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return ExitOK;
}

}  // namespace dov
