// dov simulate for a bus under test, run as the program with dov send against
// it: a fixed name (--link), staying up after block 14 (--keep), and each
// station's own count of answers (--silent-after STATION:N).
#include <nlohmann/json.hpp>

#include <filesystem>

#include "dov_cli_fixture.h"

namespace {

using nlohmann::json;

// Runs the simulator as a child process and dov send as a second program against it, so the two
// meet only through the port name the simulator prints.
class DovSimulateOptions : public DovCli {
protected:
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Runs one whole transfer to its end and returns its JSON document, with the exit code in
    // code. The code is stored before parsing, and output that is not JSON throws, which fails the
    // test.
    json Send(const std::string& port, const std::string& stations, int& code) {
        const TProgramRun run = Run({"send", Data("clean.DOV"), "--port", port, "--station", stations, "--log",
                                     Path("SendLog.Dat"), "--json", "--quiet"});
        code = run.ExitCode;
        return json::parse(run.Out);
    }
};

TEST_F(DovSimulateOptions, ALinkedBusWhereEachStationFallsSilentOnItsOwn) {
    const std::string link = Path("ttyV0");
    TRunningProgram simulator(DOV_CLI, {"simulate", "--station", "0001,0002", "--silent-after", "0002:2", "--link", link});
    std::string first;
    // The name is read before the link is checked or used, so neither runs ahead of the
    // simulator's start.
    ASSERT_TRUE(simulator.ReadLine(first));
    EXPECT_EQ(first, link) << "line 1 is the name to give";
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);

    int code = -1;
    // The station that falls silent goes first: its third frame gets no answer, and 0001 must
    // still get all 15 afterwards. Results are in the order given, so at(0) is 0002.
    const json doc = Send(link, "0002,0001", code);
    EXPECT_EQ(code, 2) << doc.dump();
    const json& stations = doc.at("stations");
    EXPECT_EQ(stations.at(0).at("answered"), 2) << "0002 answers its own first two frames";
    EXPECT_EQ(stations.at(0).at("result"), "Send Error");
    EXPECT_EQ(stations.at(1).at("answered"), 15) << "0001's answers are not counted against 0002's";
    EXPECT_EQ(stations.at(1).at("result"), "sent");
    // The link is expected to last as long as the simulator runs, so its removal is checked only
    // after the stop.
    simulator.Stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link outlived the simulator";
}

TEST_F(DovSimulateOptions, KeepStaysUpAfterBlock14) {
    TRunningProgram simulator(DOV_CLI, {"simulate", "--station", "0001", "--keep"});
    std::string path;
    ASSERT_TRUE(simulator.ReadLine(path));
    // Both rounds use the same path and the same simulator process; the second works only if block
    // 14 of the first did not end it. The summary then counts 2 * 15 = 30 frames.
    for (int round = 1; round <= 2; ++round) {
        int code = -1;
        const json doc = Send(path, "0001", code);
        EXPECT_EQ(code, 0) << "round " << round << ": " << doc.dump();
        EXPECT_EQ(doc.at("stations").at(0).at("answered"), 15) << "round " << round;
    }
    const std::string rest = simulator.Stop();
    EXPECT_NE(rest.find("summary: 30 frames"), std::string::npos) << rest;
    EXPECT_NE(rest.find("block 14 received"), std::string::npos) << rest;
}

TEST_F(DovSimulateOptions, ALinkNeverReplacesAFile) {
    PutFile("ttyV0", "someone's file");
    const TProgramRun run = Run({"simulate", "--link", Path("ttyV0")});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_NE(run.Err.find("cannot make the link " + Path("ttyV0")), std::string::npos) << run.Err;
    EXPECT_EQ(FileBytes("ttyV0"), "someone's file");

    // A link left by a simulator that was killed leads nowhere: its name is taken.
    std::filesystem::create_symlink("/dev/pts/999999", dir / "stale");
    TRunningProgram simulator(DOV_CLI, {"simulate", "--link", Path("stale")});
    std::string first;
    ASSERT_TRUE(simulator.ReadLine(first));
    EXPECT_EQ(first, Path("stale"));
    // read_symlink gives the link's own target without following it, so a changed target shows the
    // stale link was replaced.
    EXPECT_NE(std::filesystem::read_symlink(dir / "stale").string(), "/dev/pts/999999");
    simulator.Stop();
}

TEST_F(DovSimulateOptions, SilentAfterPerStationIsChecked) {
    // In order: a count that is no number, an empty count, a station given twice, a digit that is
    // not hexadecimal, and 0002 given again after the range 0001-0003 already covered it.
    for (const std::string bad : {"0002:x", "0002:", "0002:1,0002:3", "00G2:1", "0001-0003:1,0002:4"}) {
        const TProgramRun run = Run({"simulate", "--silent-after", bad});
        EXPECT_EQ(run.ExitCode, 1) << bad << ": " << run.Err;
        EXPECT_NE(run.Err.find("dov simulate: "), std::string::npos) << bad << ": " << run.Err;
    }
}

}  // namespace
