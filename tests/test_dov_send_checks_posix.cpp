// dov send for unattended runs, on the fake clock over pseudo-terminals: a
// schedule dov check rejects is refused before anything goes out; --events
// tells each step as it happens; --wait waits for a port another sender
// holds; a device that went away between stations is named so; --quiet.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "dov_in_process.h"
#include "fixture.h"
#include "json_shapes.h"
#include "platform/serial_posix.h"
#include "pty_device.h"
#include "text_lines.h"

namespace {

using nlohmann::json;

std::string Data(const std::string& name) { return std::string(DOV_TEST_DATA) + "/" + name; }

uint16_t StationOf(const TBytes& frame) { return static_cast<uint16_t>(frame[2] << 8 | frame[1]); }

class DovSendChecks : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        platform::FakeClockStart(1000);
    }
    void TearDown() override {
        platform::FakeClockStop();
        FreshState::TearDown();
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> SendArgs(const std::string& file, const std::string& port) const {
        return {"send", file, "--port", port, "--log", Path("SendLog.Dat")};
    }
    static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

// What dov check rejects never reaches the line: the faults are dov check's,
// the exit 1, the wire and the send log empty. --unchecked sends it.
TEST_F(DovSendChecks, AScheduleDovCheckRejectsIsNotSent) {
    PutFile("Short.DOV", DataFile("three_lines.DOV"));
    for (const std::string& file : {Data("mixed.DOV"), Path("Short.DOV"), Data("bad_field.DOV")}) {
        SCOPED_TRACE(file);
        TPty pty;
        TScriptedDevice device(pty);
        const TDovRun run = RunDovInProcess(With(SendArgs(file, pty.Path), {"--station", "0001", "--json"}));
        EXPECT_EQ(run.Code, 1) << run.Err;
        ExpectJsonShape(run.Out, "error_document", file);
        const json error = json::parse(run.Out).at("error");
        EXPECT_EQ(error.at("kind"), "faults");
        const json check = json::parse(RunDovInProcess({"check", file, "--json"}).Out);
        EXPECT_EQ(error.at("faults"), check.at("faults")) << "not the faults dov check finds";
        EXPECT_NE(run.Err.find("nothing was sent"), std::string::npos) << run.Err;
        EXPECT_TRUE(device.Wire().empty()) << "bytes reached the device";
        EXPECT_FALSE(std::filesystem::exists(dir / "SendLog.Dat"));
    }
    TPty pty;
    TScriptedDevice device(pty);
    const TDovRun unchecked = RunDovInProcess(With(SendArgs(Data("mixed.DOV"), pty.Path), {"--unchecked"}));
    EXPECT_EQ(unchecked.Code, 0) << unchecked.Err;
    EXPECT_EQ(device.Wire().size(), 15u * 79u);
}

// --events: one JSON object a line, in the order things happened, each
// station's done line the station of the --json document.
TEST_F(DovSendChecks, EventsTellEachStepAsItHappens) {
    const auto run = [this](const std::string& mode, std::vector<TBytes>& frames) {
        std::filesystem::remove(dir / "SendLog.Dat");
        TPty pty;
        TScriptedDevice bus(pty);
        bus.Answer = [&bus](int index) -> std::optional<TScriptedDevice::TReply> {
            if (StationOf(bus.Frames[static_cast<size_t>(index)]) != 0x0001) return std::nullopt;
            return TScriptedDevice::TReply{{0x06, 0x41}, 20};
        };
        const TDovRun r = RunDovInProcess(With(SendArgs(Data("clean.DOV"), pty.Path), {"--station", "0001,0002", mode}));
        frames = bus.Frames;
        return r;
    };
    std::vector<TBytes> frames;
    const TDovRun events = run("--events", frames);
    EXPECT_EQ(events.Code, 2) << events.Err;
    std::vector<json> lines;
    for (const auto& line : TextLines(events.Out)) {
        ASSERT_NO_THROW(lines.push_back(json::parse(line))) << line;
        ExpectJsonShape(line, "event_" + lines.back().at("event").get<std::string>(), "an event line");
    }
    std::vector<std::string> sequence;
    for (const auto& e : lines)
        sequence.push_back(e.at("event").get<std::string>() +
                           (e.contains("block") ? " " + std::to_string(e.at("block").get<int>()) : ""));
    std::vector<std::string> expected{"start"};
    for (int b = 0; b < 15; ++b) expected.insert(expected.end(), {"frame " + std::to_string(b), "reply " + std::to_string(b)});
    expected.insert(expected.end(), {"done", "start", "frame 0", "done", "end"});
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(lines[2].at("bytes"), "0641");
    EXPECT_EQ(lines[2].at("station"), "0001");
    EXPECT_EQ(lines.back().at("exit"), 2);
    EXPECT_EQ(lines.back().at("error").at("kind"), "no reply");

    const TDovRun document = run("--json", frames);
    ExpectJsonShape(document.Out, "send", "dov send --json");
    const json stations = json::parse(document.Out).at("stations");
    std::vector<json> done;
    for (auto e : lines)
        if (e.at("event") == "done") {
            e.erase("event");
            e.erase("time");
            done.push_back(e);
        }
    ASSERT_EQ(done.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        json s = stations.at(k);
        for (json* j : {&s, &done[k]}) {
            j->erase("start");
            j->erase("end");
        }
        EXPECT_EQ(done[k], s);
    }
    EXPECT_EQ(stations.at(0).at("replies").size(), 15u);
    EXPECT_EQ(stations.at(0).at("replies").at(14), json::parse(R"({"block": 14, "bytes": "0641"})"));
    EXPECT_EQ(stations.at(1).at("error").at("kind"), "no reply");
}

// A run stopped by a signal still tells the station done and the end: the
// events on standard output lose nothing that happened.
TEST_F(DovSendChecks, EventsOfAStoppedRunTellTheStop) {
    TPty pty;
    TScriptedDevice device(pty);
    device.OnFrame = [](int index) {
        if (index == 2) std::raise(SIGTERM);  // dov send catches it as kill would reach it
    };
    const TDovRun run = RunDovInProcess(With(SendArgs(Data("clean.DOV"), pty.Path), {"--events"}));
    EXPECT_EQ(run.Code, 128 + SIGTERM) << run.Err;
    const auto lines = TextLines(run.Out);
    ASSERT_GE(lines.size(), 3u) << run.Out;
    const json done = json::parse(lines[lines.size() - 2]);
    const json end = json::parse(lines.back());
    EXPECT_EQ(done.at("event"), "done");
    EXPECT_EQ(done.at("result"), "stopped");
    EXPECT_EQ(done.at("sent"), 3);
    EXPECT_EQ(done.at("error").at("kind"), "stopped");
    EXPECT_EQ(end.at("event"), "end");
    EXPECT_EQ(end.at("exit"), 128 + SIGTERM);
    EXPECT_EQ(end.at("error").at("kind"), "stopped");
    for (const auto& line : lines) ExpectJsonShape(line, "event_" + json::parse(line).at("event").get<std::string>(), line);
}

// --wait: a port another sender holds (its flock) is tried again until it is
// free, on the platform clock; without --wait, or once the time is up, it is
// the port error "port busy", and nothing went out.
TEST_F(DovSendChecks, WaitForAPortAnotherSenderHolds) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Wait;
        int Code;
        uint32_t HeldMs;  // the other sender lets go after this long
    } cases[] = {
        {"without --wait it is busy at once", {}, 3, 2500},
        {"--wait 5 sends once the other lets go", {"--wait", "5"}, 0, 2500},
        {"--wait 2 gives up after 2 s", {"--wait", "2"}, 3, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(dir / "SendLog.Dat");
        TPty pty;
        TScriptedDevice device(pty);
        int holder = ::open(pty.Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0) << std::strerror(errno);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
        const uint32_t start = platform::GetTickCount();
        platform::FakeClockAt(start + c.HeldMs, [&holder] {
            ::close(holder);
            holder = -1;
        });
        const TDovRun run = RunDovInProcess(With(SendArgs(Data("clean.DOV"), pty.Path), With(c.Wait, {"--json"})));
        if (holder >= 0) ::close(holder);
        // The other sender's release may not have come yet: it must not come in the next case.
        const uint32_t now = platform::GetTickCount();
        platform::FakeClockStop();
        platform::FakeClockStart(now);
        EXPECT_EQ(run.Code, c.Code) << run.Err;
        const json doc = json::parse(run.Out);
        ExpectJsonShape(run.Out, "send", c.Name);
        if (c.Code == 0) {
            EXPECT_EQ(device.Wire().size(), 15u * 79u);
            ASSERT_FALSE(device.FrameTimes.empty());
            EXPECT_GE(device.FrameTimes[0] - start, c.HeldMs) << "sent while the other still held the port";
            EXPECT_LT(device.FrameTimes[0] - start, c.HeldMs + 2 * unit_COMM::CommBusyPollMs)
                << "waited on after it was free";
        } else {
            EXPECT_TRUE(device.Wire().empty());
            EXPECT_EQ(doc.at("error").at("kind"), "port busy") << doc.dump();
            EXPECT_EQ(doc.at("stations").at(0).at("error").at("kind"), "port busy");
            EXPECT_NE(run.Err.find("in use by another program"), std::string::npos) << run.Err;
            const uint32_t waited = c.Wait.empty() ? 0 : 2000;
            EXPECT_GE(platform::GetTickCount() - start, waited);
            EXPECT_LT(platform::GetTickCount() - start, waited + 2 * unit_COMM::CommBusyPollMs);
        }
    }
    // Ctrl+C while waiting ends the wait as a stop (128 + N), not as a busy port.
    TPty pty;
    const int holder = ::open(pty.Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    platform::FakeClockAt(platform::GetTickCount() + 1500, [] { std::raise(SIGINT); });
    const TDovRun stopped = RunDovInProcess(With(SendArgs(Data("clean.DOV"), pty.Path), {"--wait", "60", "--json"}));
    ::close(holder);
    EXPECT_EQ(stopped.Code, 128 + SIGINT) << stopped.Err;
    EXPECT_EQ(json::parse(stopped.Out).at("error").at("kind"), "stopped") << stopped.Out;

    const TDovRun bad = RunDovInProcess(With(SendArgs(Data("clean.DOV"), "/dev/null"), {"--wait", "soon", "--json"}));
    EXPECT_EQ(bad.Code, 1);
    EXPECT_EQ(json::parse(bad.Out).at("error").at("kind"), "usage");
}

// A device whose name went away after an earlier station had it is "no longer
// there" (port gone) for the next, as a device that goes mid-frame is.
TEST_F(DovSendChecks, ADeviceGoneBetweenStationsIsNoLongerThere) {
    TPty pty;
    TScriptedDevice bus(pty);
    const std::string link = Path("ttyV0");
    std::filesystem::create_symlink(pty.Path, link);
    bus.Answer = [&](int index) -> std::optional<TScriptedDevice::TReply> {
        if (index == 14) std::filesystem::remove(link);  // the simulator ended with its block 14
        return TScriptedDevice::TReply{{0x06}, 20};
    };
    const TDovRun run =
        RunDovInProcess(With(SendArgs(Data("clean.DOV"), link), {"--station", "0001,0002,0003", "--json", "--quiet"}));
    EXPECT_EQ(run.Code, 3) << run.Err;
    ExpectJsonShape(run.Out, "send", "a device gone between stations");
    const json doc = json::parse(run.Out);
    const json& stations = doc.at("stations");
    EXPECT_EQ(stations.at(0).at("result"), "sent");
    EXPECT_EQ(stations.at(1).at("result"), "port error");
    EXPECT_EQ(stations.at(1).at("error").at("kind"), "port gone");
    EXPECT_NE(stations.at(1).at("error").at("message").get<std::string>().find("the device is no longer there"),
              std::string::npos)
        << stations.dump();
    EXPECT_EQ(stations.at(2).at("result"), "not sent");
    EXPECT_EQ(doc.at("error").at("kind"), "port gone");
    EXPECT_EQ(run.Err.find("not present"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("frame 1/15"), std::string::npos) << "--quiet still told each frame: " << run.Err;
}

}  // namespace
