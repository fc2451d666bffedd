// dov site with a line through ser2net on loopback (its line a pseudo-terminal
// the test made, a device of the test's own on it) beside a simulated bus:
// both load at once, and the device behind ser2net gets dov frames' bytes.
#include "network_servers.h"
#include "json_shapes.h"
#include "site_fixture.h"

namespace {

// The bytes of a send-log frame line (" 02,FF,...,03,").
TBytes FrameBytes(const std::string& line) {
    TBytes bytes;
    for (size_t i = 1; i + 2 <= line.size(); i += 3) bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST_F(DovSiteRun, ALineThroughSer2netLoadsBesideASimulatedBus) {
    TPty pty;
    TLineDevice device(pty);
    device.Answer = [](const TBytes&) { return std::optional<TBytes>(TBytes{0x06}); };
    TSer2net server(dir, pty.Path, "tcp", "115200n81");
    TRunningProgram bus(DOV_CLI, {"simulate", "--station", "0001,0002"});
    std::string busPort;
    ASSERT_TRUE(bus.ReadLine(busPort));
    const std::string site = SiteFile(
        "{\"name\": \"server\", \"port\": \"" + server.Address("tcp") + "\", \"schedule\": \"Plan.DOV\", \"stations\": \"0003\", \"log\": \"server.Dat\"},\n"
        "{\"name\": \"bus\", \"port\": \"" + busPort + "\", \"schedule\": \"Plan.DOV\", \"stations\": \"0001,0002\", \"log\": \"bus.Dat\"}");
    const TProgramRun run = RunDov({"site", site, "--json"});
    ASSERT_TRUE(run.Finished) << run.Why;
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    ExpectJsonShape(run.Out, "site", "dov site --json");
    const auto doc = nlohmann::json::parse(run.Out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << run.Out;
    EXPECT_EQ(doc["lines"][0]["port"], server.Address("tcp"));
    EXPECT_EQ(doc["lines"][0]["log"], At("server.Dat")) << "a relative log is taken from the site file's folder";
    EXPECT_EQ(Transfers(At("server.Dat")), (std::vector<std::pair<std::string, size_t>>{{"0003", 15}}));
    EXPECT_EQ(Transfers(At("bus.Dat")), (std::vector<std::pair<std::string, size_t>>{{"0001", 15}, {"0002", 15}}));
    std::vector<TBytes> expected;
    for (const auto& line : Frames("0003")) expected.push_back(FrameBytes(line));
    EXPECT_EQ(device.AwaitFrames(15), expected);
}

}  // namespace
