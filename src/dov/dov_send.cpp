// dov send: the transfer of the window's Send button, driven from the terminal.
// Here its plan: the options read and checked, the schedule checked, before
// anything goes out; the run and the report follow (dov_send_run.cpp,
// dov_send_report.cpp).
#include "dov/dov_send.h"

#include "platform/serial.h"
#include "unit_COMM.h"

namespace dov {

std::vector<uint16_t> SendStations(const std::string* stationText) {
    if (!stationText) return {0xFFFF};
    std::vector<uint16_t> stations = StationListOption(*stationText);
    for (const uint16_t station : stations)
        // Every device takes a frame addressed to FFFF: block 0 of a new
        // schedule would reach them all, and then no reply would be awaited.
        if (station == 0xFFFF)
            throw TUsageError("--station: FFFF is the broadcast address, not a station: without --station the "
                              "schedule is broadcast to every device");
    return stations;
}

int WaitSecondsOption(const std::string& text) {
    int32_t seconds = -1;
    if (!unit_File::TryStrToInt(unit_File::Utf8ToText(text), seconds) || seconds < 0 || seconds > 24 * 3600 ||
        text.find('$') != std::string::npos)
        throw TUsageError("--wait needs a number of seconds from 0 to 86400, not '" + text + "'");
    return seconds;
}

TSendPlan SendPlanOf(const TCommandArgs& args) {
    TSendPlan plan;
    const std::string* port = args.Option("--port");
    if (!port) throw TUsageError("missing --port PORT");
    plan.Port = *port;
    plan.File = args.Operands[0];
    const std::string* stationText = args.Option("--station");
    plan.Addressed = stationText != nullptr;
    plan.Quiet = args.Flag("--quiet");
    plan.Events = args.Flag("--events");
    plan.Json = args.Flag("--json");
    plan.Unchecked = args.Flag("--unchecked");
    if (plan.Events && plan.Json) throw TUsageError("--events and --json exclude each other");
    plan.Stations = SendStations(stationText);
    if (const std::string* log = args.Option("--log")) plan.Log = *log;
    if (const std::string* wait = args.Option("--wait")) plan.WaitSeconds = WaitSecondsOption(*wait);
    return plan;
}

void CheckSendSchedule(const std::string& file, bool unchecked) {
    // Nothing goes out of a schedule dov check rejects (a "pc" would arrive as
    // an empty entry, a 24:00 as a word the device cannot hold), unless asked.
    if (!unchecked) {
        const std::vector<TScheduleFault> faults = ScheduleFileFaults(file);
        if (!faults.empty())
            throw TCommandError("faults",
                                unit_File::PrintableText(file) + ": " + std::to_string(faults.size()) + (faults.size() == 1 ? " fault" : " faults") +
                                    " (dov check lists them); nothing was sent. --unchecked sends it as the window would",
                                ExitBadInput, faults);
    }
    // Before the first station: an entry that cannot be encoded stops them all.
    LoadSchedule(file);
}

int Send(const TCommandArgs& args) {
    const TSendPlan plan = SendPlanOf(args);
    const TSendOutput output{args.Out, args.Err, plan.Quiet, plan.Events};
    if (!plan.Log.empty()) unit_File::SetSendLogPath(unit_File::Utf8ToText(plan.Log));
    if (plan.WaitSeconds >= 0) unit_COMM::CommBusyWaitMs = static_cast<uint32_t>(plan.WaitSeconds) * 1000u;
    CheckSendSchedule(plan.File, plan.Unchecked);
    unit_COMM::CommSetLineDefaults();
    const TTerminationCaught caught;
    // The stations are one line: a network port keeps its connection between them.
    const platform::TPortKeeper kept;
    const TSendRun run = RunSend(plan, output);
    return ReportSend(plan, run, output);
}

}  // namespace dov
