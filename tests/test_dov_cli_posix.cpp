// dov show on POSIX: the schedule's bytes are read in the C library's locale
// (the tests' C or UTF-8 one), where a lone E9 is no character: shown as \xE9.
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
