// dov site: every line of a site loaded at once from one site file, one dov
// send per line, and one report of them all. The plan (the site file read and
// checked whole, dov_site.cpp), the run (the senders, dov_site_run.cpp) and
// the report (dov_site_report.cpp).
#pragma once

#include <string>
#include <vector>

#include "dov/dov_json.h"
#include "dov/dov_send.h"

namespace dov {

// The most lines a site may have: each is a process and two pipes here
// (the README works out what a thousand need).
inline constexpr size_t SiteLineLimit = 1000;

// One line of the site: a port and the stations on it, all given one schedule.
struct TSiteLine {
    int SourceLine = 0;       // where its object starts in the site file
    std::string Name;         // as given, or the port
    std::string Port;         // as given
    std::string PortPath;     // the device path, as dov send --json names it
    std::string File;         // the schedule, a relative path taken from the site file's folder
    std::string StationText;  // --station LIST, "" for a broadcast
    std::vector<uint16_t> Stations;
    std::string Log;          // the send log its frames go to
};

struct TSitePlan {
    std::string File;
    std::vector<TSiteLine> Lines;
    int WaitSeconds = -1;
    bool Unchecked = false;
    bool Json = false;
    bool Events = false;
    bool Quiet = false;
};

// The site file read and checked whole: every line's keys, port, stations and
// schedule (as dov send checks them), names, ports and logs each once, the
// machine's limits. TCommandError "faults" naming the line and field of the
// site file of every fault found; EInOutError when it cannot be read.
TSitePlan SitePlanOf(const TCommandArgs& args);

// What one line's sender told: its stations as dov send --json has them, its
// exit code and the error of its run (null when all went out).
struct TLineResult {
    TJson Stations = TJson::array();
    int Exit = ExitOK;
    TJson Error;
    bool Ended = false;
    std::string LastMessage;  // the last line it wrote on standard error
};

struct TSiteRun {
    std::vector<TLineResult> Lines;
    int Signal = 0;  // the termination signal that stopped the site, 0 none
};

// Every line at once, each its stations in turn as dov send does them.
TSiteRun RunSite(const TSitePlan& plan, const TSendOutput& output);

// The site's exit code: the worst line's by the order of dov send's exit codes
// (a signal, then 4, 1, 3, 2, 0), or 128 + N when signal N stopped the site.
int SiteExitCode(const TSiteRun& run);
// The report on output: the end event, the --json document or the text; the exit code.
int ReportSite(const TSitePlan& plan, const TSiteRun& run, const TSendOutput& output);

}  // namespace dov
