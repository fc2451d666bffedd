// dov site's report: a line per line of the site and the totals, the --json
// document or the end event, in dov send's words; the site's exit code.
#include "dov/dov_site.h"

namespace dov {

namespace {

// How bad a line's exit code is, as dov send decides between its own: a
// signal, then the send log failing after frames went out (4), the send log
// or the input before any (1), the port (3), a station that did not answer (2).
int Severity(int exit) {
    if (exit > ExitSignalBase) return 6;
    switch (exit) {
    case ExitOK: return 0;
    case ExitSendError: return 1;
    case ExitPortError: return 2;
    case ExitBadInput: return 3;
    case ExitStopped: return 4;
    default: return 5;  // no code of dov send's: a sender that ended otherwise
    }
}

// The worst line, or SIZE_MAX when every line sent.
size_t WorstLine(const TSiteRun& run) {
    size_t worst = SIZE_MAX;
    for (size_t k = 0; k < run.Lines.size(); ++k)
        if (run.Lines[k].Exit != ExitOK && (worst == SIZE_MAX || Severity(run.Lines[k].Exit) > Severity(run.Lines[worst].Exit)))
            worst = k;
    return worst;
}

TJson SiteErrorJson(const TSitePlan& plan, const TSiteRun& run, int exitCode) {
    if (exitCode == ExitOK) return TJson();
    if (run.Signal != 0)
        return {{"kind", "stopped"}, {"message", "stopped by signal " + std::to_string(run.Signal)}, {"exit", exitCode}};
    const size_t worst = WorstLine(run);
    const TJson& error = run.Lines[worst].Error;
    const std::string message = error.is_object() && error.contains("message") && error["message"].is_string()
                                    ? error["message"].get<std::string>()
                                    : "dov send ended with exit code " + std::to_string(run.Lines[worst].Exit);
    return {{"kind", error.is_object() ? error.value("kind", "error") : "error"},
            {"message", "line " + plan.Lines[worst].Name + ": " + message},
            {"exit", exitCode}};
}

size_t SentStations(const TLineResult& line) {
    size_t sent = 0;
    for (const auto& station : line.Stations) sent += station.value("result", "") == "sent" ? 1 : 0;
    return sent;
}

std::string LineText(const TSiteLine& line, const TLineResult& result) {
    const size_t sent = SentStations(result);
    std::string text = unit_File::PrintableText(line.Name) + ": ";
    if (line.StationText.empty()) text += sent == 1 ? "broadcast sent" : "broadcast not sent";
    else text += std::to_string(sent) + " of " + std::to_string(line.Stations.size()) + " stations sent";
    if (result.Exit != ExitOK) {
        text += ", exit " + std::to_string(result.Exit);
        if (result.Error.is_object() && result.Error.contains("message") && result.Error["message"].is_string())
            text += ": " + result.Error["message"].get<std::string>();
    }
    return text + " (" + unit_File::PrintableText(line.PortPath) + ", log " +
           unit_File::PrintableText(line.Log) + ")\n";
}

void ReportSiteText(const TSitePlan& plan, const TSiteRun& run, int exitCode, const TSendOutput& output) {
    std::string out;
    size_t linesSent = 0, stations = 0, stationsSent = 0;
    for (size_t k = 0; k < plan.Lines.size(); ++k) {
        out += LineText(plan.Lines[k], run.Lines[k]);
        linesSent += run.Lines[k].Exit == ExitOK ? 1 : 0;
        stations += plan.Lines[k].Stations.size();
        stationsSent += SentStations(run.Lines[k]);
    }
    out += "site: " + std::to_string(linesSent) + " of " + std::to_string(plan.Lines.size()) + " lines sent, " +
           std::to_string(stationsSent) + " of " + std::to_string(stations) + " transfers; exit " +
           std::to_string(exitCode) + "\n";
    PrintRaw(*output.Out, out);
}

}  // namespace

int SiteExitCode(const TSiteRun& run) {
    if (run.Signal != 0) return ExitSignalBase + run.Signal;
    const size_t worst = WorstLine(run);
    return worst == SIZE_MAX ? ExitOK : run.Lines[worst].Exit;
}

int ReportSite(const TSitePlan& plan, const TSiteRun& run, const TSendOutput& output) {
    const int exitCode = SiteExitCode(run);
    const TJson error = SiteErrorJson(plan, run, exitCode);
    if (output.Events) {
        output.Event("end", "", {{"exit", exitCode}, {"error", error}});
    } else if (plan.Json) {
        TJson lines = TJson::array();
        for (size_t k = 0; k < plan.Lines.size(); ++k) {
            const TSiteLine& line = plan.Lines[k];
            lines.push_back({{"name", line.Name},
                             {"port", line.PortPath},
                             {"file", line.File},
                             {"log", line.Log},
                             {"stations", run.Lines[k].Stations},
                             {"exit", run.Lines[k].Exit},
                             {"error", run.Lines[k].Error}});
        }
        PrintJson(*output.Out, {{"lines", lines}, {"exit", exitCode}, {"error", error}});
    } else {
        ReportSiteText(plan, run, exitCode, output);
    }
    return exitCode;
}

}  // namespace dov
