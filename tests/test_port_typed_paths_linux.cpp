// Ports as users type them at the command line: a relative path names the file
// in the working folder, a bare device name that is no file there the device in
// /dev; the messages show the port as typed and the path it was taken for.
#include <unistd.h>

#include <filesystem>

#include "dov_cli_fixture.h"
#include "platform/devices.h"

namespace {

namespace fs = std::filesystem;

class TypedPort : public DovCli {
protected:
    void SetUp() override {
        DovCli::SetUp();
        before = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(before);
        DovCli::TearDown();
    }
    fs::path before;
};

TEST_F(TypedPort, ARelativePathIsAPathAndABareNameIsTriedUnderDev) {
    std::ofstream(dir / "ttyV0") << "";
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "sub" / "ttyV1") << "";
    const std::string here = dir.string() + "/";
    const struct {
        const char* Typed;
        std::string Path;
    } cases[] = {
        {"ttyV0", here + "ttyV0"},
        {"./ttyV0", here + "ttyV0"},
        {"sub/ttyV1", here + "sub/ttyV1"},
        {"./sub/absent", here + "sub/absent"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"ttyACM10", "/dev/ttyACM10"},
        {"null", "/dev/null"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"/tmp/ttyV0", "/tmp/ttyV0"},
        {"FT232R USB UART (/dev/ttyUSB0)", "FT232R USB UART (/dev/ttyUSB0)"},
        {"tcp://127.0.0.1:4001", "tcp://127.0.0.1:4001"},
        {"Some device", "Some device"},
        {"Not Comm", "Not Comm"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unit_File::TextToUtf8(platform::TypedPortPath(unit_File::Utf8ToText(c.Typed))), c.Path) << c.Typed;
}

// What dov simulate --link prints is what dov send --port takes, relative too.
TEST_F(TypedPort, TheLinkSimulatePrintsIsAPortSendTakes) {
    TRunningProgram simulator("/bin/sh", {"-c", "cd '" + dir.string() + "' && exec " DOV_CLI " simulate --station 0001 --link ttyV0 --keep"});
    std::string first;
    ASSERT_TRUE(simulator.ReadLine(first));
    EXPECT_EQ(first, "ttyV0") << "line 1 is the name to give";
    TProgramOptions here;
    here.WorkingDirectory = dir;
    for (const std::string port : {"ttyV0"}) {  // "./ttyV0" and the others: the table above
        const TProgramRun run = Run({"send", Data("clean.DOV"), "--port", port, "--station", "0001", "--log", "SendLog.Dat"}, here);
        EXPECT_EQ(run.ExitCode, 0) << port << ": " << run.Err;
        EXPECT_NE(run.Out.find("station 0001: 15 of 15 frames answered, sent"), std::string::npos) << run.Out;
    }
    simulator.Stop();
}

TEST_F(TypedPort, ErrorsShowThePortAsTypedAndThePathItWasTakenFor) {
    const struct {
        const char* Typed;
        std::string Says;
    } cases[] = {
        {"ttyDovAbsent0", "Cannot open port ttyDovAbsent0 (/dev/ttyDovAbsent0): the device is not present"},
        {"./ttyDovAbsent0", "Cannot open port ./ttyDovAbsent0 (" + dir.string() + "/ttyDovAbsent0): the device is not present"},
        {"Some device", "Cannot open port 'Some device': the name holds no port."},
        {"/dev/ttyDovAbsent0", "Cannot open port /dev/ttyDovAbsent0: the device is not present"},
    };
    TProgramOptions here;
    here.WorkingDirectory = dir;
    for (const auto& c : cases) {
        const TProgramRun run = Run({"send", Data("clean.DOV"), "--port", c.Typed, "--log", "SendLog.Dat"}, here);
        EXPECT_EQ(run.ExitCode, 3) << c.Typed << ": " << run.Err;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Typed << ": " << run.Err;
    }
}

}  // namespace
