// dov show on POSIX: the schedule's bytes are read in the C library's locale
// (the tests' C or UTF-8 one), where a lone E9 is no character: shown as \xE9.
#include <filesystem>

#include "dov_cli_fixture.h"

namespace {

TEST_F(DovCli, ShowPrintsTheTypedEntriesRenumbered) {
    // Numbers in the file are wrong on purpose: the grid shows them renumbered.
    PutFile("Plan.DOV", "PC,009,08,30,15,50\r\n,,,,,\r\nSPC,,,,,\r\nCO,001,23,59,59,99\r\nPC,001,00,00,00,00\r\n"
                        "X\xE9,5,\r,,,\r\n");
    const TProgramRun run = Run({"show", (dir / "Plan.DOV").string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "No.  Type   Num  HH  MM  SS  ms\n"
              "001  PC     001  08  30  15  50\n"
              "003  SPC    001\n"
              "004  CO     001  23  59  59  99\n"
              "005  PC     002  00  00  00  00\n"
              "006  X\\xE9  5    \\r\n"
              "5 entries: 2 PC, 1 SPC, 1 CO, 1 of another type (sent as empty)\n");
}

// A field that cannot be encoded is quoted in the message as dov show would
// print it: a byte of no character as \xE9, a control character as \t, never raw.
TEST_F(DovCli, BytesOfNoCharacterAreEscapedInErrorMessagesToo) {
    PutFile("A.DOV", "PC,001,08,30,15,50\r\n");
    PutFile("Odd.DOV", "PC,001,\xE9""1,30,15,50\r\nCO,001,08,\t,00,00\r\n");
    const std::string odd = (dir / "Odd.DOV").string();
    const std::string says = odd + ": entry 1, field HH: '\\xE91' is not a valid integer value\n";
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        int Code;
    } cases[] = {
        {"frames", {"frames", odd}, 1},
        {"send", {"send", odd, "--unchecked", "--port", "/dev/null"}, 1},
        {"diff", {"diff", (dir / "A.DOV").string(), odd}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgramRun run = Run(c.Args);
        EXPECT_EQ(run.ExitCode, c.Code);
        EXPECT_EQ(run.Err, "dov " + std::string(c.Name) + ": " + says);
    }
    PutFile("Tab.DOV", "CO,001,08,\t,00,00\r\n");
    EXPECT_EQ(Run({"frames", (dir / "Tab.DOV").string()}).Err,
              "dov frames: " + (dir / "Tab.DOV").string() + ": entry 1, field MM: '\\t' is not a valid integer value\n");
}

// "-" reads the schedule or the send log from standard input, as a pipe gives it.
TEST_F(DovCli, ADashReadsStandardInput) {
    const std::string dov = DOV_CLI;
    const std::string plan = Data("three_lines.DOV");
    const struct {
        const char* Name;
        std::string Shell;   // run by sh -c
        std::vector<std::string> Same;  // the dov arguments whose output it must equal
    } cases[] = {
        {"show", "'" + dov + "' show - < '" + plan + "'", {"show", plan}},
        {"frames from a pipe", "cat '" + plan + "' | '" + dov + "' frames - --station 0001", {"frames", plan, "--station", "0001"}},
        {"check", "'" + dov + "' check - < '" + plan + "'", {"check", plan}},
        {"diff of a file and standard input", "'" + dov + "' diff '" + plan + "' - < '" + plan + "'", {"diff", plan, plan}},
        {"log", "'" + dov + "' log - < '" + Data("SendLog_clean.Dat") + "'", {"log", Data("SendLog_clean.Dat")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgramRun piped = RunProgram("/bin/sh", {"-c", c.Shell});
        const TProgramRun named = Run(c.Same);
        EXPECT_EQ(piped.ExitCode, named.ExitCode) << piped.Err;
        // Where the text names the file, it names the last one given "-".
        std::string expected = named.Out;
        if (const size_t at = expected.rfind(plan); at != std::string::npos) expected.replace(at, plan.size(), "-");
        EXPECT_EQ(piped.Out, expected);
        EXPECT_EQ(piped.Err, "");
    }
}

// Installed as tools/install.sh does it, dov is started through a link in
// ~/.local/bin: its program folder stays the one that holds the program.
TEST_F(DovCli, ThroughALinkTheProgramFolderIsTheProgramsOwn) {
    if (std::string(DOV_TEST_EMULATOR) != "")
        GTEST_SKIP() << "dov runs through " << DOV_TEST_EMULATOR << " from its build folder, not from a copy";
    std::filesystem::create_directories(dir / "DOV");
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(DOV_CLI, dir / "DOV" / "dov");
    std::filesystem::create_symlink(dir / "DOV" / "dov", dir / "bin" / "dov");
    const TProgramRun run = RunProgram((dir / "bin" / "dov").string(), {"log"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "dov log: no send log yet: " + (dir / "DOV" / "SendLog.Dat").string() +
                           " is written by the first transfer (dov send, or Send in the window)\n");
}

// A file name is printed as a file's contents are: control characters escaped,
// so that a name holding ESC or a line end cannot reach the terminal. (No
// Windows file name holds either.)
TEST_F(DovCli, FileNamesInTextOutputAreEscaped) {
    const std::string name = "a\x1B[2Jb\nc.DOV";
    const std::string shown = dir.string() + "/a\\x1B[2Jb\\nc.DOV";
    PutFile(name, "PC,001,08,00,00,00\r\n");
    PutFile("Other.DOV", "PC,001,09,00,00,00\r\n");
    const std::string path = (dir / name).string();
    const std::string other = (dir / "Other.DOV").string();
    const struct {
        std::vector<std::string> Args;
        std::string Says;
    } runs[] = {
        {{"check", path}, shown + ": 1 fault"},
        {{"diff", path, path}, shown + " and " + shown + ": the device would receive the same schedule"},
        {{"diff", path, other}, shown},
    };
    for (const auto& r : runs) {
        const TProgramRun run = Run(r.Args);
        EXPECT_NE(run.Out.find(r.Says), std::string::npos) << r.Args[0] << ": " << run.Out;
        EXPECT_EQ(run.Out.find('\x1B'), std::string::npos) << r.Args[0] << " printed ESC: " << run.Out;
    }
}

}  // namespace
