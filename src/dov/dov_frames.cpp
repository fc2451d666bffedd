// dov frames: the 15 frames a transfer of a schedule file would send, each as
// its send-log frame line.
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
    const unit_Transfer::TStation station = stationText ? StationOption(*stationText) : unit_Transfer::BroadcastStation;
    LoadSchedule(file);
    // The whole output is made first, so that a failure prints nothing on standard output.
    std::string out;
    for (int block = 0; block < unit_Transfer::FrameBlocks; ++block) {
        const auto bytes = unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(block, station));
        out += unit_File::TextToUtf8(unit_File::SendLogFrameLine(bytes.data(), bytes.size()));
        out += '\n';
    }
    args.Out->write(out.data(), static_cast<std::streamsize>(out.size()));
    args.Out->flush();
    return ExitOK;
}

}  // namespace dov
