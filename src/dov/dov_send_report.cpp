// dov send's report: the summary text, the --json document or the end event,
// and the words and exit codes they share with dov site.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "dov/dov_send.h"
#include "unit_COMM.h"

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

// The error of the whole run, null when all went out: a port, log or signal
// failure decides it; else the stations that gave no reply.
TJson RunErrorJson(const TSendRun& run, bool addressed, int exitCode) {
    if (exitCode == ExitOK) return TJson();
    std::string silent;
    for (const auto& station : run.Stations) {
        if (station.ErrorKind.empty()) continue;
        if (station.ErrorKind != "no reply")
            return {{"kind", station.ErrorKind},
                    {"message",
                     (addressed ? "station " + unit_File::HexText(station.Station, 4) + ": " : "") + station.ErrorMessage},
                    {"exit", exitCode}};
        silent += (silent.empty() ? "" : ", ") + unit_File::HexText(station.Station, 4);
    }
    if (silent.empty()) return TJson();
    return {{"kind", "no reply"}, {"message", "Send Error: no reply from station " + silent}, {"exit", exitCode}};
}

// The summary on standard output: a line per station, or for a broadcast the frames sent.
void ReportSendText(const TSendPlan& plan, const TSendRun& run, const std::string& path, const TSendOutput& output) {
    if (plan.Addressed) {
        std::string out;
        for (const auto& station : run.Stations)
            out += "station " + unit_File::HexText(station.Station, 4) + ": " + std::to_string(station.Answered) +
                   " of " + std::to_string(unit_Transfer::FrameBlocks) + " frames answered, " +
                   (station.Tried ? ResultText(station.Result) : "not sent") + "\n";
        PrintRaw(*output.Out, out);
        return;
    }
    const TStationRun& all = run.Stations[0];
    if (all.Result != unit_Transfer::TTransferResult::Sent) return;
    if (unit_Transfer::IsNotComm(unit_File::Utf8ToText(plan.Port)))
        *output.Out << all.Sent << " frames logged, no port (Not Comm)\n";
    else
        *output.Out << all.Sent << " frames sent to " << unit_File::PrintableText(path) << "\n";
}

}  // namespace

std::string NowText() { return TimeText(std::chrono::system_clock::now()); }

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

int ReportSend(const TSendPlan& plan, const TSendRun& run, const TSendOutput& output) {
    const int exitCode = ExitCodeOf(run.Decisive);
    const std::u16string portName = unit_File::Utf8ToText(plan.Port);
    // "Not Comm" opens no port: the frames are only logged, as in the window.
    const std::string path = unit_Transfer::IsNotComm(portName)
                                 ? unit_File::TextToUtf8(unit_Transfer::NotComm)
                                 : unit_File::TextToUtf8(unit_COMM::CommPortPath(portName));
    const TJson error = RunErrorJson(run, plan.Addressed, exitCode);
    if (output.Events) {
        output.Event("end", "", {{"exit", exitCode}, {"error", error}});
    } else if (plan.Json) {
        TJson stations = TJson::array();
        for (const auto& station : run.Stations) stations.push_back(StationJson(station, plan.Addressed));
        PrintJson(*output.Out, {{"file", plan.File},
                                {"port", path},
                                {"style", plan.Addressed ? "One" : "All"},
                                {"stations", stations},
                                {"exit", exitCode},
                                {"error", error}});
    } else {
        ReportSendText(plan, run, path, output);
    }
    return exitCode;
}

}  // namespace dov
