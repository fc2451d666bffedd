// dov show on Windows: the schedule's bytes are read in the ANSI code page, in
// which E9 is a character (é in code page 1252, wine's and western Windows').
#include <filesystem>

#include "dov_cli_fixture.h"
#include "platform/errors.h"
#include "platform/files.h"

// After our own headers: windows.h defines some of their names (SETRTS, ...) as macros.
#include <windows.h>

namespace {

TEST_F(DovCli, ShowPrintsTheTypedEntriesRenumbered) {
    // Numbers in the file are wrong on purpose: the grid shows them renumbered.
    // 81 and 8D are no characters of code page 1252: Windows reads them as the
    // C1 controls U+0081 and U+008D, shown as codes like every control character.
    if (GetACP() != 1252) GTEST_SKIP() << "the expectation is code page 1252's; this system's is " << GetACP();
    PutFile("Plan.DOV", "PC,009,08,30,15,50\r\n,,,,,\r\nSPC,,,,,\r\nCO,001,23,59,59,99\r\nPC,001,00,00,00,00\r\n"
                        "X\xE9,5,\r,,,\r\nA,,,,,\x81\x8D\r\n");
    const TProgramRun run = Run({"show", (dir / "Plan.DOV").string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "No.  Type  Num  HH  MM  SS  ms\n"
              "001  PC    001  08  30  15  50\n"
              "003  SPC   001\n"
              "004  CO    001  23  59  59  99\n"
              "005  PC    002  00  00  00  00\n"
              "006  X\xC3\xA9    5    \\r\n"
              "007  A" + std::string(22, ' ') + "\\x81\\x8D\n"
              "6 entries: 2 PC, 1 SPC, 1 CO, 2 of another type (sent as empty)\n");
}

// A file name outside the ANSI code page reaches its file: dov.exe takes its
// command line in UTF-16 (the test starts it with CreateProcessW) and opens the
// file by its wide name. Through main's ANSI argv "Grün" would be "Gr?n" on any
// code page without ü, and "東京" "??" on every western one.
TEST_F(DovCli, FileNamesOutsideTheAnsiCodePageReachTheirFiles) {
    for (const std::u8string name : {u8"Grün.DOV", u8"東京.DOV", u8"Ωmega €.DOV"}) {
        const std::string utf8(name.begin(), name.end());
        SCOPED_TRACE(utf8);
        const std::filesystem::path path = dir / std::filesystem::path(name);
        ASSERT_TRUE(platform::FileReplaceAll(path.u16string(), "PC,001,06,30,00,00\r\n"))
            << platform::SysErrorMessage(platform::LastError());
        const std::string arg = dir.string() + "\\" + utf8;
        TProgramRun run = Run({"show", arg});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Out, "No.  Type  Num  HH  MM  SS  ms\n001  PC    001  06  30  00  00\n1 entry: 1 PC, 0 SPC, 0 CO\n");
        run = Run({"check", arg, "--json"});
        EXPECT_EQ(run.ExitCode, 1) << run.Err;
        EXPECT_NE(run.Out.find(utf8), std::string::npos) << "the document names the file as given: " << run.Out;
    }
}

// Windows has no pseudo-terminals: dov simulate without --listen, and its
// help, say that the simulator there is --listen PORT; dov ports finding
// nothing does not speak of a simulator it could never list.
TEST_F(DovCli, SimulateAndPortsNameTheTcpSimulator) {
    const TProgramRun simulate = Run({"simulate", "--station", "0001"});
    EXPECT_EQ(simulate.ExitCode, 1);
    EXPECT_EQ(simulate.Err.rfind("dov simulate: this system has no pseudo-terminals: the simulator here is --listen PORT", 0),
              0u)
        << simulate.Err;
    EXPECT_NE(simulate.Err.find("Try 'dov simulate --help'."), std::string::npos) << simulate.Err;
    const TProgramRun help = Run({"help", "simulate"});
    EXPECT_NE(help.Out.find("Windows has no pseudo-terminals: there the simulator is --listen PORT."), std::string::npos)
        << help.Out;
    const TProgramRun ports = Run({"ports"});
    EXPECT_EQ(ports.Err.find("dov simulate"), std::string::npos) << ports.Err;
}

}  // namespace
