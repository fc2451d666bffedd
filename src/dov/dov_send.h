// dov send in three parts: the plan (its options read and checked before
// anything goes out), the run (one whole transfer per station in turn) and the
// report (text, --json or --events). dov site checks each of its lines with the
// same plan and tells their results in the same words.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "platform/terminal.h"
#include "unit_Transfer.h"

namespace dov {

// What a dov send is asked to do, its options read and checked.
struct TSendPlan {
    std::string File;
    std::string Port;                // as given: a listed name, a path, tcp://..., "Not Comm"
    bool Addressed = false;          // --station given ("One"); else broadcast ("All")
    std::vector<uint16_t> Stations;  // in turn; FFFF alone for a broadcast
    std::string Log;                 // --log FILE, "" for the default
    int WaitSeconds = -1;            // --wait, -1 when not given
    bool Unchecked = false;
    bool Json = false;
    bool Events = false;
    bool Quiet = false;
};

// The stations of --station LIST, never the broadcast address; FFFF alone
// without one. TUsageError naming what is wrong.
std::vector<uint16_t> SendStations(const std::string* stationText);
// --wait SECONDS as a number of seconds from 0 to 86400; TUsageError otherwise.
int WaitSecondsOption(const std::string& text);
// The options of dov send as a plan; TUsageError on a usage fault.
TSendPlan SendPlanOf(const TCommandArgs& args);
// What stops the schedule file before any frame goes out: the faults dov check
// finds (TCommandError "faults", unless unchecked), a file that cannot be read
// (EInOutError) or an entry that cannot be encoded (TFileEntryError). Leaves
// the schedule loaded into Prg.
void CheckSendSchedule(const std::string& file, bool unchecked);

// Termination signals (Ctrl+C) end the transfer through its closing steps
// instead of the program (the port given back as it was found), while this lives.
class TTerminationCaught {
public:
    TTerminationCaught() { platform::TerminationRequestCatch(); }
    ~TTerminationCaught() { platform::TerminationRequestRelease(); }
    TTerminationCaught(const TTerminationCaught&) = delete;
    TTerminationCaught& operator=(const TTerminationCaught&) = delete;
};

// What dov send tells beside the transfer: --quiet keeps standard error to
// errors and the summary; --events puts one JSON object a line on standard
// output as things happen, so a long run can be followed and a kill loses nothing.
struct TSendOutput {
    std::ostream* Out = &std::cout;
    std::ostream* Err = &std::cerr;
    bool Quiet = false;
    bool Events = false;
    void Event(const char* event, const std::string& station, TJson fields = TJson::object()) const;
};

// One station's transfer (the broadcast address FFFF for "All").
struct TStationRun {
    uint16_t Station = 0xFFFF;
    bool Tried = false;
    int Sent = 0;
    int Answered = 0;
    unit_Transfer::TTransferResult Result = unit_Transfer::TTransferResult::Busy;
    std::string Start, End;          // ISO 8601, empty when not tried
    TJson Replies = TJson::array();  // per answered frame its block and the reply's bytes in hexadecimal
    std::string ErrorKind, ErrorMessage;
};

// How the run ended, as the exit code needs it.
struct TSendOutcome {
    unit_Transfer::TTransferResult Result = unit_Transfer::TTransferResult::Sent;
    int Signal = 0;          // the termination signal that stopped it, 0 none
    bool LogFailed = false;  // the send log could not be written
    bool AnySent = false;    // a frame went out, to this station or an earlier one
};

struct TSendRun {
    std::vector<TStationRun> Stations;
    TSendOutcome Decisive;
};

// The stations of the plan in turn, the schedule already loaded: a station that
// does not answer leaves the others their turn, anything else ends the run.
// TCommandError "send log" when the log fails before any frame went out.
TSendRun RunSend(const TSendPlan& plan, const TSendOutput& output);

// The moment now as ISO 8601 local time with milliseconds: "2026-12-21T13:12:12.345+01:00".
std::string NowText();
// The exit code of a run's outcome: the one place that maps them.
int ExitCodeOf(const TSendOutcome& outcome);
// A result as the summary names it ("sent", "Send Error", ...).
const char* ResultText(unit_Transfer::TTransferResult result);
// A station as the document and the done event tell it.
TJson StationJson(const TStationRun& run, bool addressed);
// The run's report on output: the end event, the --json document or the text;
// returns the exit code.
int ReportSend(const TSendPlan& plan, const TSendRun& run, const TSendOutput& output);

}  // namespace dov
