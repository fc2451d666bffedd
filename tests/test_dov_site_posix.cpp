// dov site with real processes and devices: simulated buses on pseudo-terminals,
// a device behind dov simulate --listen on loopback, a line whose device is
// gone, a silent station, and a signal that stops the whole site.
#include <filesystem>
#include <regex>
#include <set>

#include "json_shapes.h"
#include "site_fixture.h"

namespace {

namespace fs = std::filesystem;

// dov simulate beside the test; its first line is the port to send to.
struct TDevice {
    explicit TDevice(const std::vector<std::string>& options) : Program(DOV_CLI, Arguments(options)) {
        if (!Program.ReadLine(Port)) throw std::runtime_error("dov simulate printed no port");
    }
    static std::vector<std::string> Arguments(std::vector<std::string> options) {
        options.insert(options.begin(), "simulate");
        return options;
    }
    TRunningProgram Program;
    std::string Port;
};

std::string Line(const std::string& name, const std::string& port, const std::string& stations,
                 const std::string& log = "") {
    return "{\"name\": \"" + name + "\", \"port\": \"" + port + "\", \"schedule\": \"Plan.DOV\", \"stations\": \"" +
           stations + "\"" + (log.empty() ? "" : ", \"log\": \"" + log + "\"") + "}";
}

// Every line runs to its own end; the worst line decides the exit code, and
// each line's frames are in a send log of its own beside the program, the
// one the report names, exactly the frames that went out.
TEST_F(DovSiteRun, EachLineSendsOnItsOwnAndItsFramesAreInItsOwnLog) {
    // The program in the test's folder, so that its default logs are there.
    fs::copy_file(DOV_CLI, dir / "dov");
    TDevice north({"--station", "0001,0002"});
    TDevice hall({"--station", "0005,0006", "--silent-after", "0006:0"});
    TDevice net({"--listen", "0", "--station", "0007"});
    const std::string site =
        SiteFile(Line("north", north.Port, "0001,0002") + ",\n" + Line("hall/2", hall.Port, "0005,0006") + ",\n" +
                 Line("net", net.Port, "0007") + ",\n" + Line("gone", At("ttyGone"), "0009"));
    // Run from elsewhere: the schedule is found beside the site file.
    const TProgramRun run = RunProgram(At("dov"), {"site", site, "--json"});
    ASSERT_TRUE(run.Finished) << run.Why;
    EXPECT_EQ(run.ExitCode, 3) << "the port beats a silent station\n" << run.Err;
    ExpectJsonShape(run.Out, "site", "dov site --json");
    const auto doc = nlohmann::json::parse(run.Out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << run.Out;
    EXPECT_EQ(doc["error"]["kind"], "port absent") << run.Out;
    EXPECT_EQ(doc["error"]["message"].get<std::string>().rfind("line gone: station 0009: ", 0), 0u) << run.Out;

    const struct {
        const char* Log;
        int Exit;
        std::vector<std::string> Results;
        std::vector<std::pair<std::string, size_t>> Transfers;
    } expected[] = {
        {"SendLog-north.Dat", 0, {"sent", "sent"}, {{"0001", 15}, {"0002", 15}}},
        {"SendLog-hall_2.Dat", 2, {"sent", "Send Error"}, {{"0005", 15}, {"0006", 1}}},
        {"SendLog-net.Dat", 0, {"sent"}, {{"0007", 15}}},
        {"SendLog-gone.Dat", 3, {"port error"}, {}},
    };
    ASSERT_EQ(doc["lines"].size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const auto& line = doc["lines"][k];
        SCOPED_TRACE(line["name"].get<std::string>());
        EXPECT_EQ(line["log"], At(expected[k].Log));
        EXPECT_EQ(line["exit"], expected[k].Exit);
        std::vector<std::string> results;
        for (const auto& station : line["stations"]) results.push_back(station["result"]);
        EXPECT_EQ(results, expected[k].Results);
        if (expected[k].Transfers.empty()) {
            EXPECT_TRUE(!fs::exists(At(expected[k].Log)) || LoggedFrames(At(expected[k].Log)).empty());
            continue;
        }
        EXPECT_EQ(Transfers(At(expected[k].Log)), expected[k].Transfers);
    }
    EXPECT_EQ(doc["lines"][3]["stations"][0]["error"]["kind"], "port absent");
    // The frames that went out to 0001 and 0002, in order, and nothing else.
    std::vector<std::string> frames = Frames("0001");
    for (const auto& f : Frames("0002")) frames.push_back(f);
    EXPECT_EQ(LoggedFrames(At("SendLog-north.Dat")), frames);
    EXPECT_FALSE(fs::exists(dir / "SendLog.Dat")) << "no line writes the shared log";
}

// --events tells each sender's events with its line's name, then the site's
// end; the text tells a line per line and the totals.
TEST_F(DovSiteRun, EventsCarryTheLineAndTheTextOneLinePerLine) {
    TDevice a({"--station", "0001", "--keep"});
    TDevice b({"--station", "0002", "--keep"});
    const std::string site = SiteFile(Line("a", a.Port, "0001", At("a.Dat")) + ",\n" + Line("b", b.Port, "0002", At("b.Dat")));
    const TProgramRun events = RunDov({"site", site, "--events"});
    ASSERT_TRUE(events.Finished) << events.Why;
    EXPECT_EQ(events.ExitCode, 0) << events.Err;
    const std::vector<std::string> lines = TextLines(events.Out);
    ASSERT_FALSE(lines.empty());
    std::map<std::string, int> frames;
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        const auto event = nlohmann::json::parse(lines[k], nullptr, false);
        ASSERT_TRUE(event.is_object() && event.contains("line")) << lines[k];
        const std::string kind = event["event"];
        ExpectJsonShape(lines[k], "site_event_" + (kind == "end" ? std::string("line_end") : kind), lines[k]);
        if (kind == "frame") ++frames[event["line"]];
    }
    EXPECT_EQ(frames, (std::map<std::string, int>{{"a", 15}, {"b", 15}}));
    ExpectJsonShape(lines.back(), "event_end", "the site's end");
    EXPECT_EQ(nlohmann::json::parse(lines.back())["exit"], 0);

    const TProgramRun text = RunDov({"site", site});
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_EQ(TextLines(text.Out),
              (std::vector<std::string>{"a: 1 of 1 stations sent (" + a.Port + ", log " + At("a.Dat") + ")",
                                        "b: 1 of 1 stations sent (" + b.Port + ", log " + At("b.Dat") + ")",
                                        "site: 2 of 2 lines sent, 2 of 2 transfers; exit 0"}));
    EXPECT_NE(text.Err.find("dov site: b: station 0002: sent"), std::string::npos) << text.Err;
}

// A signal stops every line after its frame in flight: each sender gives its
// port back (the next sender gets it), each log holds exactly the frames that
// went out, and the site exits 128 + N.
TEST_F(DovSiteRun, ASignalStopsEveryLineAndEachLogStaysTrue) {
    std::vector<std::unique_ptr<TDevice>> buses;
    std::string lines;
    for (const char* name : {"a", "b", "c"}) {
        buses.push_back(std::make_unique<TDevice>(std::vector<std::string>{"--station", "0001-0005", "--silent-after", "0"}));
        lines += std::string(lines.empty() ? "" : ",\n") + Line(name, buses.back()->Port, "0001-0005", At(std::string(name) + ".Dat"));
    }
    TRunningProgram site(DOV_CLI, {"site", SiteFile(lines), "--events"});
    std::set<std::string> started;
    std::string event;
    while (started.size() < 3 && site.ReadLine(event)) {
        const auto parsed = nlohmann::json::parse(event, nullptr, false);
        if (parsed.is_object() && parsed.value("event", "") == "frame") started.insert(parsed.value("line", ""));
    }
    ASSERT_EQ(started.size(), 3u) << "every line sends at once";
    const std::vector<std::string> rest = TextLines(site.Stop());
    EXPECT_EQ(site.Status().ExitCode, 143) << "SIGTERM";
    std::map<std::string, int> sent, ends;
    for (const auto& line : rest) {
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << line;
        if (parsed["event"] == "done") sent[parsed["line"]] += parsed["sent"].get<int>();
        if (parsed["event"] == "end" && parsed.contains("line")) {
            ++ends[parsed["line"]];
            EXPECT_EQ(parsed["exit"], 143) << line;
            EXPECT_EQ(parsed["error"]["kind"], "stopped") << line;
        }
    }
    EXPECT_EQ(ends, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
    ASSERT_FALSE(rest.empty());
    const auto end = nlohmann::json::parse(rest.back(), nullptr, false);
    EXPECT_EQ(end["exit"], 143) << rest.back();
    EXPECT_EQ(end["error"]["kind"], "stopped") << rest.back();
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        // The first station's frame went out before the stop; the log holds what went out, no more.
        EXPECT_EQ(static_cast<int>(LoggedFrames(At(std::string(name) + ".Dat")).size()), sent[name] + 0);
    }
    // Given back: the next sender opens the port at once (the station is silent: a Send Error, not busy).
    const TProgramRun next = RunDov({"send", At("Plan.DOV"), "--port", buses[0]->Port, "--station", "0001", "--log", At("next.Dat")});
    EXPECT_EQ(next.ExitCode, 2) << next.Err;
}

// A site larger than the machine lets this user follow is refused before
// anything goes out, naming the limit and how many lines it allows.
TEST_F(DovSiteRun, ASiteBeyondTheOpenFilesLimitIsRefusedNamingIt) {
    std::string lines;
    for (int k = 0; k < 40; ++k)
        lines += std::string(k ? ",\n" : "") + "{\"name\": \"l" + std::to_string(k) +
                 "\", \"port\": \"Not Comm\", \"schedule\": \"Plan.DOV\", \"log\": \"" + At("l" + std::to_string(k)) + "\"}";
    const std::string site = SiteFile(lines);
    // 40 lines need 2 pipes each beside dov site's own files: more than 100 open files.
    const TProgramRun run = RunProgram("/bin/sh", {"-c", "ulimit -n 100 && exec \"$0\" site \"$1\"", DOV_CLI, site});
    ASSERT_TRUE(run.Finished) << run.Why;
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_NE(run.Err.find("line 1, field lines: 40 lines, more than this machine allows: this program may hold 100 "
                           "files open (ulimit -n"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("so at most 18 lines at once"), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(At("l0"))) << "nothing went out";

    // Below a hard limit that allows them, dov site raises its own and runs every line
    // ("Not Comm" gets no reply: each line a Send Error, every frame logged).
    const TProgramRun raised = RunProgram("/bin/sh", {"-c", "ulimit -S -n 100 && exec \"$0\" site \"$1\" --quiet", DOV_CLI,
                                                      SiteFile(std::regex_replace(lines, std::regex("\"log\""), "\"stations\": \"0001\", \"log\""))});
    ASSERT_TRUE(raised.Finished) << raised.Why;
    EXPECT_EQ(raised.ExitCode, 2) << raised.Err;
    EXPECT_NE(raised.Out.find("site: 0 of 40 lines sent, 0 of 40 transfers; exit 2"), std::string::npos) << raised.Out;
    for (int k = 0; k < 40; ++k) EXPECT_EQ(LoggedFrames(At("l" + std::to_string(k))).size(), 1u) << k;
}

}  // namespace
