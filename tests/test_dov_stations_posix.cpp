// dov send to several stations on one line: a bus of devices on a
// pseudo-terminal that answers some stations and not others, on the fake clock.
// Each station gets one whole transfer in turn; the summary, the JSON document,
// the send log and the bytes on the wire are checked against each other.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>

#include "dov_in_process.h"
#include "fixture.h"
#include "platform/serial_posix.h"
#include "pty_device.h"
#include "text_lines.h"

namespace {

using nlohmann::json;

// What the bus does with the frames of one station.
struct TBehaviour {
    int AnswerFrames = 15;  // frames answered, then silent
    int GoneAtFrame = -1;   // the line goes away when this frame of the station arrives
    uint32_t AfterMs = 20;  // how long after each frame the station answers
};

struct TBusCase {
    const char* Name;
    std::string Stations;                     // as given to --station
    std::map<uint16_t, TBehaviour> Bus;       // stations not listed never answer
    int Code;
    std::vector<std::string> Summary;         // standard output, one line per station
    std::vector<int> FramesOnTheWire;         // per station given, in order
};

const TBusCase BusCases[] = {
    {"every station answers",
     "0010-0012",
     {{0x10, {}}, {0x11, {}}, {0x12, {}}},
     0,
     {"station 0010: 15 of 15 frames answered, sent", "station 0011: 15 of 15 frames answered, sent",
      "station 0012: 15 of 15 frames answered, sent"},
     {15, 15, 15}},
    {"a station in the middle does not answer; the others still get theirs",
     "0001,0002,0005",
     {{0x0001, {}}, {0x0005, {}}},
     2,
     {"station 0001: 15 of 15 frames answered, sent", "station 0002: 0 of 15 frames answered, Send Error",
      "station 0005: 15 of 15 frames answered, sent"},
     {15, 1, 15}},
    {"a station falls silent part-way",
     "00A0,00A1,1000",
     {{0x00A0, {}}, {0x00A1, {3, -1}}, {0x1000, {}}},
     2,
     {"station 00A0: 15 of 15 frames answered, sent", "station 00A1: 3 of 15 frames answered, Send Error",
      "station 1000: 15 of 15 frames answered, sent"},
     {15, 4, 15}},
    {"no station answers",
     "0001,0002",
     {},
     2,
     {"station 0001: 0 of 15 frames answered, Send Error", "station 0002: 0 of 15 frames answered, Send Error"},
     {1, 1}},
    // A reply holds no address: one that comes after its wait gave up must
    // not be taken for the next station's answer.
    {"a reply 3050 ms late is not credited to the next station",
     "0001,0002",
     {{0x0001, {15, -1, 3050}}},
     2,
     {"station 0001: 0 of 15 frames answered, Send Error", "station 0002: 0 of 15 frames answered, Send Error"},
     {1, 1}},
    {"the line goes away during the second station: the rest are not sent",
     "0001-0004",
     {{0x0001, {}}, {0x0002, {15, 5}}, {0x0003, {}}, {0x0004, {}}},
     3,
     {"station 0001: 15 of 15 frames answered, sent", "station 0002: 4 of 15 frames answered, port error",
      "station 0003: 0 of 15 frames answered, not sent", "station 0004: 0 of 15 frames answered, not sent"},
     {15, 5, 0, 0}},
};

uint16_t StationOf(const TBytes& frame) { return static_cast<uint16_t>(frame[2] << 8 | frame[1]); }

class DovStations : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        PutFile("Plan.DOV", DataFile("mixed.DOV"));
    }
    void TearDown() override {
        platform::SerialSysCallsReset();
        platform::FakeClockStop();
        FreshState::TearDown();
    }

    // One run of dov send on a fresh bus; what the bus received, by frame.
    TDovRun Send(const TBusCase& c, bool json, std::vector<TBytes>& wire) {
        std::filesystem::remove(dir / "SendLog.Dat");
        platform::FakeClockStart(0xFFFFFFFFu - 20000);  // the tick count wraps during the run
        TPty pty;
        TScriptedDevice bus(pty);
        std::map<uint16_t, int> seen;
        bus.Answer = [&](int index) -> std::optional<TScriptedDevice::TReply> {
            const uint16_t station = StationOf(bus.Frames[static_cast<size_t>(index)]);
            const int n = seen[station]++;
            const auto found = c.Bus.find(station);
            if (found == c.Bus.end()) return std::nullopt;
            if (found->second.GoneAtFrame == n + 1) {
                pty.CloseMaster();
                return std::nullopt;
            }
            if (n >= found->second.AnswerFrames) return std::nullopt;
            return TScriptedDevice::TReply{{0x06}, found->second.AfterMs};
        };
        std::vector<std::string> args{"send", (dir / "Plan.DOV").string(), "--unchecked", "--port", pty.Path, "--station",
                                      c.Stations, "--log", (dir / "SendLog.Dat").string()};
        if (json) args.push_back("--json");
        const TDovRun run = RunDovInProcess(args);
        bus.Look();
        wire = bus.Frames;
        platform::FakeClockStop();
        return run;
    }
};

TEST_F(DovStations, EachStationGetsAWholeTransferInTurn) {
    for (const auto& c : BusCases) {
        SCOPED_TRACE(c.Name);
        std::vector<TBytes> wire;
        const TDovRun run = Send(c, false, wire);
        EXPECT_EQ(run.Code, c.Code) << run.Err;
        EXPECT_EQ(TextLines(run.Out), c.Summary) << run.Err;

        // The wire: each station's frames in block order, one station after the other.
        std::vector<std::string> given;
        for (const auto& line : c.Summary) given.push_back(line.substr(8, 4));
        unit_File::ReadPrgFile(unit_File::Utf8ToText((dir / "Plan.DOV").string()));
        std::vector<TBytes> expected;
        for (size_t s = 0; s < given.size(); ++s)
            for (int b = 0; b < c.FramesOnTheWire[s]; ++b)
                expected.push_back(unit_COMM::CommSendBytes(
                    unit_Transfer::PrgFrame(b, unit_Transfer::StationFromText(unit_File::Utf8ToText(given[s])))));
        EXPECT_EQ(wire.size(), expected.size());
        EXPECT_TRUE(wire == expected) << "the frames on the wire are not each station's in turn";

        // The send log: a timestamp line of its own for each station that was sent to, then its frames.
        const auto log = SendLogLines();
        std::vector<int> framesPerTransfer;
        for (const auto& line : log) {
            if (line.size() == 15 && line[8] == ' ') framesPerTransfer.push_back(0);
            else if (!framesPerTransfer.empty()) ++framesPerTransfer.back();
        }
        std::vector<int> sentTo;
        for (const int n : c.FramesOnTheWire)
            if (n > 0) sentTo.push_back(n);
        EXPECT_EQ(framesPerTransfer, sentTo);

        // The progress names the station with each frame; a station that is silent is named with its message.
        EXPECT_NE(run.Err.find("station " + given[0] + ": frame 1/15 sent (block 0)\n"), std::string::npos) << run.Err;
        for (size_t s = 0; s < given.size(); ++s) {
            if (c.Summary[s].find("Send Error") != std::string::npos) {
                EXPECT_NE(run.Err.find("dov send: station " + given[s] + ": Send Error\n"), std::string::npos) << run.Err;
            }
        }
    }
}

TEST_F(DovStations, TheJsonDocumentSaysWhatTheSummarySays) {
    for (const auto& c : BusCases) {
        SCOPED_TRACE(c.Name);
        std::vector<TBytes> textWire, jsonWire;
        const TDovRun text = Send(c, false, textWire);
        const TDovRun doc = Send(c, true, jsonWire);
        EXPECT_EQ(doc.Code, text.Code);
        EXPECT_TRUE(jsonWire == textWire);
        json parsed;
        ASSERT_NO_THROW(parsed = json::parse(doc.Out)) << doc.Out;
        EXPECT_EQ(parsed.at("style"), "One");
        EXPECT_EQ(parsed.at("file"), (dir / "Plan.DOV").string());
        std::vector<std::string> summary;
        size_t frames = 0;
        for (const auto& s : parsed.at("stations")) {
            summary.push_back("station " + s.at("station").get<std::string>() + ": " +
                              std::to_string(s.at("answered").get<int>()) + " of 15 frames answered, " +
                              s.at("result").get<std::string>());
            frames += s.at("sent").get<size_t>();
        }
        EXPECT_EQ(summary, TextLines(text.Out));
        EXPECT_EQ(frames, textWire.size()) << "frames sent, as the document counts them";
    }
}

TEST_F(DovStations, APortThatCannotBeOpenedStopsEveryStation) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args{"send", (dir / "Plan.DOV").string(), "--unchecked", "--port", "/dev/pts/999999", "--station",
                                      "0001,0002", "--log", (dir / "SendLog.Dat").string()};
        if (json) args.push_back("--json");
        const TDovRun run = RunDovInProcess(args);
        EXPECT_EQ(run.Code, 3);
        EXPECT_EQ(run.Err.find("Cannot open port /dev/pts/999999"), run.Err.find("Cannot open port"))
            << "said once: " << run.Err;
        EXPECT_NE(run.Err.find("Cannot open port /dev/pts/999999"), std::string::npos) << run.Err;
        if (json) {
            const auto parsed = json::parse(run.Out);
            EXPECT_EQ(parsed.at("stations").at(0).at("result"), "port error");
            EXPECT_EQ(parsed.at("stations").at(1).at("result"), "not sent");
        } else {
            EXPECT_EQ(TextLines(run.Out), (std::vector<std::string>{"station 0001: 0 of 15 frames answered, port error",
                                                                    "station 0002: 0 of 15 frames answered, not sent"}));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "SendLog.Dat")) << "nothing went out, yet frames were logged";
    }
}

TEST_F(DovStations, BroadcastJsonHasOneEntryWithoutReplies) {
    platform::FakeClockStart(1000);
    TPty pty;
    TScriptedDevice bus(pty);
    const TDovRun run = RunDovInProcess({"send", (dir / "Plan.DOV").string(), "--unchecked", "--port", pty.Path, "--log",
                                         (dir / "SendLog.Dat").string(), "--json"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(bus.Wire().size(), 15u * 79u);
    json doc = json::parse(run.Out);
    // The moments are the wall clock's: there, and in order.
    auto& station = doc.at("stations").at(0);
    EXPECT_LE(station.at("start").get<std::string>(), station.at("end").get<std::string>());
    station.erase("start");
    station.erase("end");
    EXPECT_EQ(doc, json::parse(R"({"file": ")" + (dir / "Plan.DOV").string() + R"(", "port": ")" + pty.Path +
                               R"(", "style": "All", "stations": [{"station": "FFFF", "sent": 15, "answered": null,
                               "result": "sent", "replies": [], "error": null}], "exit": 0, "error": null})"));
}

}  // namespace

namespace {

// "Not Comm" opens no port: every frame is logged, and the summary and the
// document say so in the window's words, not "sent to" an empty port.
TEST_F(DovStations, NotCommLogsTheFramesAndSaysSo) {
    for (const bool asJson : {false, true}) {
        SCOPED_TRACE(asJson ? "--json" : "text");
        std::filesystem::remove(dir / "SendLog.Dat");
        platform::FakeClockStart(1000);
        std::vector<std::string> args{"send", (dir / "Plan.DOV").string(), "--unchecked", "--port", "Not Comm", "--log",
                                      (dir / "SendLog.Dat").string()};
        if (asJson) args.push_back("--json");
        const TDovRun run = RunDovInProcess(args);
        platform::FakeClockStop();
        EXPECT_EQ(run.Code, 0) << run.Err;
        if (asJson) {
            const json document = json::parse(run.Out);
            EXPECT_EQ(document.at("port"), "Not Comm");
            EXPECT_EQ(document.at("stations").at(0).at("sent"), 15);
        } else {
            EXPECT_EQ(run.Out, "15 frames logged, no port (Not Comm)\n");
        }
        EXPECT_EQ(SendLogLines().size(), 16u);
    }
}

}  // namespace
