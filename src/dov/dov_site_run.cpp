// dov site's run: one dov send per line, all at once, each a process of its
// own started from this program's own executable with its arguments as a list
// (nothing of the site file is ever read by a shell). Their --events are read
// as they come, told on (with the line's name) and gathered for the report; a
// termination signal is passed on to every sender, each of which gives its
// port back after the frame in flight.
#include "dov/dov_site.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace dov {

namespace {

// How long the loop sleeps at most between looks at a termination request.
constexpr uint32_t WaitSliceMs = 100;

std::vector<std::string> SenderArguments(const TSitePlan& plan, const TSiteLine& line) {
    std::vector<std::string> args{"dov", "send", "--port", line.Port, "--log", line.Log, "--events", "--quiet"};
    if (!line.StationText.empty()) args.insert(args.end(), {"--station", line.StationText});
    if (plan.WaitSeconds >= 0) args.insert(args.end(), {"--wait", std::to_string(plan.WaitSeconds)});
    if (plan.Unchecked) args.push_back("--unchecked");
    args.insert(args.end(), {"--", line.File});  // a schedule named "-x" stays a file
    return args;
}

// One line's sender as the loop follows it.
struct TSender {
    size_t Child = SIZE_MAX;
    std::string Pending[2];  // a line of standard output or error not yet whole
    bool EndTold = false;    // its end event came
};

class TSiteLoop {
public:
    TSiteLoop(const TSitePlan& plan, const TSendOutput& output) : Plan(plan), Output(output), Senders(plan.Lines.size()) {
        Run.Lines.resize(plan.Lines.size());
    }

    TSiteRun Go() {
        const std::u16string program = platform::ExecutablePath();
        for (size_t k = 0; k < Plan.Lines.size() && !platform::TerminationRequested(); ++k) Start(k, program);
        for (size_t k = 0; k < Plan.Lines.size(); ++k)
            if (Senders[k].Child == SIZE_MAX && !Run.Lines[k].Ended) NotStarted(k, "stopped before it started");
        while (Children.Running() > 0) {
            for (auto& output : Children.Wait(WaitSliceMs)) Take(output);
            if (platform::TerminationRequested() && Run.Signal == 0) StopAll();
        }
        if (Run.Signal == 0) Run.Signal = platform::TerminationSignal();
        return std::move(Run);
    }

private:
    void Start(size_t k, const std::u16string& program) {
        const size_t child = Children.Start(program, SenderArguments(Plan, Plan.Lines[k]));
        if (child == SIZE_MAX) return NotStarted(k, "cannot start dov send: " + platform::SysErrorMessage(platform::LastError()));
        Senders[k].Child = child;
        Lines.resize(std::max(Lines.size(), child + 1), SIZE_MAX);
        Lines[child] = k;
    }

    void NotStarted(size_t k, const std::string& why) {
        TLineResult& result = Run.Lines[k];
        result.Ended = true;
        result.Exit = ExitBadInput;
        result.Error = {{"kind", "error"}, {"message", why}, {"exit", ExitBadInput}};
        ListUntried(k);
        *Output.Err << "dov site: " << Plan.Lines[k].Name << ": " << why << "\n";
    }

    void StopAll() {
        Run.Signal = platform::TerminationSignal();
        for (const TSender& sender : Senders)
            if (sender.Child != SIZE_MAX) Children.Stop(sender.Child, Run.Signal);
    }

    void Take(const platform::TChildOutput& output) {
        const size_t k = Lines[output.Child];
        TSender& sender = Senders[k];
        if (output.Stream == 0) return Ended(k, output.Exit);
        std::string& pending = sender.Pending[output.Stream - 1];
        pending += output.Bytes;
        for (size_t lf; (lf = pending.find('\n')) != std::string::npos; pending.erase(0, lf + 1)) {
            const std::string line = pending.substr(0, lf);
            if (output.Stream == 1) Event(k, line);
            else Message(k, line);
        }
    }

    // A line of the sender's standard error: errors only (--quiet), told with the line's name.
    void Message(size_t k, const std::string& text) {
        if (text.empty()) return;
        Run.Lines[k].LastMessage = text.rfind("dov send: ", 0) == 0 ? text.substr(10) : text;
        *Output.Err << "dov site: " << Plan.Lines[k].Name << ": " << Run.Lines[k].LastMessage << "\n";
        Output.Err->flush();
    }

    // The stations a stop or a failure left untried, as dov send --json lists them.
    void ListUntried(size_t k) {
        const TSiteLine& line = Plan.Lines[k];
        for (size_t s = Run.Lines[k].Stations.size(); s < line.Stations.size(); ++s) {
            TStationRun untried;
            untried.Station = line.Stations[s];
            Run.Lines[k].Stations.push_back(StationJson(untried, !line.StationText.empty()));
        }
    }

    void Event(size_t k, const std::string& text);
    void Ended(size_t k, int exit);

    const TSitePlan& Plan;
    const TSendOutput& Output;
    platform::TChildren Children;
    std::vector<TSender> Senders;
    std::vector<size_t> Lines;  // by child, the line it sends
    TSiteRun Run;
};

void TSiteLoop::Event(size_t k, const std::string& text) {
    TJson event;
    try {
        event = TJson::parse(text);
    } catch (const TJson::parse_error&) {
        return Message(k, text);  // not an event: kept as a message
    }
    if (!event.is_object() || !event.contains("event")) return Message(k, text);
    const std::string kind = event["event"].is_string() ? event["event"].get<std::string>() : "";
    TLineResult& result = Run.Lines[k];
    if (kind == "done") {
        TJson station = TJson::object();
        for (const auto& [key, value] : event.items())
            if (key != "event" && key != "time") station[key] = value;
        result.Stations.push_back(station);
        if (!Output.Quiet && !Output.Events && station.contains("station"))
            *Output.Err << "dov site: " << Plan.Lines[k].Name << ": station " << station["station"].get<std::string>()
                        << ": " << station.value("result", "") << "\n";
    } else if (kind == "end" || kind == "error") {
        result.Error = event.value("error", TJson());
        Senders[k].EndTold = true;
    }
    if (!Output.Events) return;
    // The sender's event as it came, with the line's name after its time.
    TJson told{{"event", event["event"]}};
    if (event.contains("time")) told["time"] = event["time"];
    told["line"] = Plan.Lines[k].Name;
    for (const auto& [key, value] : event.items())
        if (key != "event" && key != "time") told[key] = value;
    PrintRaw(*Output.Out, JsonText(told) + "\n");
}

void TSiteLoop::Ended(size_t k, int exit) {
    TLineResult& result = Run.Lines[k];
    result.Ended = true;
    result.Exit = exit;
    ListUntried(k);
    if (Senders[k].EndTold || exit == ExitOK) return;
    // A sender that ended without its end event (killed, or crashed) told nothing of its end.
    std::string message = "dov send ended with exit code " + std::to_string(exit) + " before it told its end";
    if (!result.LastMessage.empty()) message += " (" + result.LastMessage + ")";
    result.Error = {{"kind", exit > ExitSignalBase ? "stopped" : "error"}, {"message", message}, {"exit", exit}};
}


}  // namespace

TSiteRun RunSite(const TSitePlan& plan, const TSendOutput& output) {
    return TSiteLoop(plan, output).Go();
}

int Site(const TCommandArgs& args) {
    const TSitePlan plan = SitePlanOf(args);
    const TSendOutput output{args.Out, args.Err, plan.Quiet, plan.Events};
    const TTerminationCaught caught;
    const TSiteRun run = RunSite(plan, output);
    return ReportSite(plan, run, output);
}

}  // namespace dov
