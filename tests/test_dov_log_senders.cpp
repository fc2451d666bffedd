// dov log on a log that several senders wrote at once: each frame goes to
// the transfer it belongs to where the log can tell, and where it cannot
// (transfers of the same second to the same station that went on at the
// same block) those transfers are told together and say so, never guessed.
#include <nlohmann/json.hpp>

#include "dov_in_process.h"
#include "fixture.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace {

using nlohmann::json;

// A log written line by line: "@1" is the timestamp line of second 1,
// "0001/3" the frame of block 3 to station 0001 ("FFFF/0" a broadcast).
std::string LogOf(const std::vector<std::string>& script) {
    std::string log;
    for (const std::string& line : script) {
        if (line[0] == '@') {
            log += "20261221 10150" + line.substr(1) + "\r\n";
            continue;
        }
        const auto slash = line.find('/');
        const std::u16string station = unit_File::Utf8ToText(line.substr(0, slash));
        const int block = std::stoi(line.substr(slash + 1));
        const std::vector<uint8_t> bytes = unit_COMM::CommSendBytes(
            unit_Transfer::PrgFrame(block, station == u"FFFF" ? unit_Transfer::BroadcastStation
                                                              : unit_Transfer::StationFromText(station)));
        log += unit_File::TextToUtf8(unit_File::SendLogFrameLine(bytes.data(), bytes.size())) + "\r\n";
    }
    return log;
}

// Frames from..to of station, one line each, without timestamps.
std::vector<std::string> Run(const std::string& station, int from, int to) {
    std::vector<std::string> lines;
    for (int b = from; b <= to; ++b) lines.push_back(station + "/" + std::to_string(b));
    return lines;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two senders taking turns line by line, both in second 1: every line of one
// finds the other's before it, so each carries the timestamp again.
std::vector<std::string> Alternating(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size()) lines.insert(lines.end(), {"@1", a[i]});
        if (i < b.size()) lines.insert(lines.end(), {"@1", b[i]});
    }
    return lines;
}

// A transfer as the rows expect it: "line station blocks", and
// " together lines" when the log cannot tell it from others.
std::string Outline(const json& t) {
    std::string out = std::to_string(t.at("line").get<int>()) + " " + t.at("stations").at(0).get<std::string>() + " ";
    const auto blocks = t.at("blocks").get<std::vector<int>>();
    out += std::to_string(blocks.front()) + "-" + std::to_string(blocks.back());
    if (!t.at("uncertain").is_null()) {
        out += " together";
        for (const auto& line : t.at("uncertain").at("transfers")) out += " " + std::to_string(line.get<int>());
    }
    return out;
}

struct TSharedLogCase {
    const char* Name;
    std::vector<std::string> Script;
    std::vector<std::string> Transfers;  // outlines, in the order told
    std::string Says;                    // in the text report
};
void PrintTo(const TSharedLogCase& c, std::ostream* os) { *os << c.Name; }

const TSharedLogCase SharedLogCases[] = {
    {"one transfer alone", std::vector<std::string>{"@1"} + Run("0001", 0, 14), {"1 0001 0-14"}, ""},
    {"two broadcasts of the same second, line by line",
     Alternating(Run("FFFF", 0, 14), Run("FFFF", 0, 14)), {"1 FFFF 0-14", "3 FFFF 0-14"}, ""},
    {"the same second, two stations", Alternating(Run("0001", 0, 14), Run("0002", 0, 14)),
     {"1 0001 0-14", "3 0002 0-14"}, ""},
    // The first gets Send Error after block 2 and goes on to 0002; the other
    // is slow for a while after its block 2, then goes on alone.
    {"one stops at block 2 where the other goes on: told together",
     Alternating(Run("0001", 0, 2), Run("0001", 0, 2)) + std::vector<std::string>{"@2", "0002/0", "@1"} +
         Run("0001", 3, 14),
     {"1 0001 0-14 together 1 3", "13 0002 0-0"},
     "  uncertain: 2 transfers begun at lines 1 and 3, in the same second to the same station, went on at the same "
     "block: the log cannot tell their frames apart, so they are told together (blocks 0-2 twice and 3-14 once)\n"},
    // The line right before a piece is never of the transfer it goes on.
    {"one goes on right after the other's line: told apart",
     Alternating(Run("0001", 0, 2), Run("0001", 0, 2)) + std::vector<std::string>{"@1"} + Run("0001", 3, 14),
     {"1 0001 0-14", "3 0001 0-2"}, ""},
    // Once its block 14 is in, a transfer takes no later frames.
    {"a finished transfer takes no later frames",
     Alternating(Run("0001", 0, 2), Run("0001", 0, 2)) + std::vector<std::string>{"@1"} + Run("0001", 3, 14) +
         std::vector<std::string>{"@1"} + Run("0001", 3, 14),
     {"1 0001 0-14", "3 0001 0-14"}, ""},
    {"three broadcasts of the same second, line by line: told together",
     [] {
         std::vector<std::string> lines;
         for (int b = 0; b <= 14; ++b)
             for (int k = 0; k < 3; ++k) lines.insert(lines.end(), {"@1", "FFFF/" + std::to_string(b)});
         return lines;
     }(),
     {"1 FFFF 0-14 together 1 3 5"}, "(blocks 0-14 three times)"},
    // Written by an earlier version, whose timestamp line went in apart from frame 0.
    {"a timestamp line with no frame after it is no transfer",
     std::vector<std::string>{"@1", "@1"} + Run("0001", 0, 14), {"2 0001 0-14"},
     "line 1: a timestamp line with no frame after it: no transfer\n"},
};

class DovLogSharedLog : public FreshState, public ::testing::WithParamInterface<TSharedLogCase> {};

TEST_P(DovLogSharedLog, EveryFrameGoesToItsTransferOrTheLogSaysItCannotTell) {
    const TSharedLogCase& c = GetParam();
    PutFile("SendLog.Dat", LogOf(c.Script));
    const std::string log = (dir / "SendLog.Dat").string();
    const TDovRun run = RunDovInProcess({"log", log, "--json"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    const json doc = json::parse(run.Out);
    std::vector<std::string> told;
    size_t frames = 0;
    for (const auto& t : doc.at("transfers")) {
        told.push_back(Outline(t));
        frames += t.at("frames").size();
    }
    EXPECT_EQ(told, c.Transfers);
    size_t written = 0;
    for (const auto& line : c.Script) written += line[0] != '@';
    EXPECT_EQ(frames, written) << "every frame is told once";
    const TDovRun text = RunDovInProcess({"log", log});
    EXPECT_NE(text.Out.find(c.Says), std::string::npos) << text.Out;
    if (std::string(c.Says).empty()) {
        EXPECT_EQ(text.Out.find("uncertain"), std::string::npos) << text.Out;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DovLogSharedLog, ::testing::ValuesIn(SharedLogCases),
                         [](const ::testing::TestParamInfo<TSharedLogCase>& info) { return RowName(info.param.Name); });

}  // namespace
