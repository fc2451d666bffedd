// dov's command-line conventions, as a newcomer tries them: --version and -V,
// `dov help COMMAND`, --opt=value and "--"; what dov ports and dov log say when
// there is nothing to list; the order ports are listed in.
#include <iostream>
#include <sstream>

#include "dov_cli_fixture.h"
#include "dov/dov.h"
#include "dov_in_process.h"
#include "doubles/device_list.h"
#include "platform/device_records.h"
#include "platform/natural_order.h"
#include "platform/terminal.h"

namespace {

// Checks what someone at a command line gets from dov: the exit code and the text on standard
// output and standard error. The DovCli tests go through the fixture's Run and hold the results
// against a table of cases or against dov's own command table. The DovNothingToList tests call
// dov::RunCommand inside the test process instead, which lets them replace the device list and
// read the globals a command works with. The NaturalOrder test needs no command: it asks
// platform::NaturalOrderBefore about pairs of names directly.
TEST_F(DovCli, ConventionsAsGetoptAndQtHaveThem) {
    const std::string plan = Data("three_lines.DOV");
    const std::string version =
        "dov (DOV II) 1.0.0.0\nCopyright (C) 2026 DOV II developers\n"
        "MIT License (LICENSE.txt); the parts of others: THIRD-PARTY-NOTICES.txt\n";
    // The expected help and frames are taken from dov itself, so the rows that use them show that
    // two spellings give the same output, not that the output is right.
    const std::string showHelp = Run({"show", "--help"}).Out;
    const std::string frames12AB = Run({"frames", plan, "--station", "12AB"}).Out;
    // frames12AB is an expected value below, so it must first prove to be frames for this station:
    // the digits 12AB appear as AB, then 12.
    ASSERT_EQ(frames12AB.rfind(" 02,AB,12,", 0), 0u) << frames12AB;
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        int Code;
        std::string Out, Err;
    } cases[] = {
        {"--version", {"--version"}, 0, version, ""},
        {"-V", {"-V"}, 0, version, ""},
        {"a command's --version", {"show", "--version"}, 0, version, ""},
        {"help COMMAND is COMMAND --help", {"help", "show"}, 0, showHelp, ""},
        {"help of an unknown command", {"help", "nope"}, 1, "", "dov: unknown command 'nope'\nTry 'dov --help'.\n"},
        {"two letters swapped", {"sned"}, 1, "", "dov: unknown command 'sned': did you mean send?\nTry 'dov --help'.\n"},
        {"a letter left out, after help", {"help", "simulat"}, 1, "",
         "dov: unknown command 'simulat': did you mean simulate?\nTry 'dov --help'.\n"},
        {"a letter changed in help itself", {"hepl"}, 1, "", "dov: unknown command 'hepl': did you mean help?\n"},
        {"too short to guess", {"x"}, 1, "", "dov: unknown command 'x'\nTry 'dov --help'.\n"},
        {"a case slip", {"SEND"}, 1, "", "dov: unknown command 'SEND'\nTry 'dov --help'.\n"},
        {"--station=12AB is --station 12AB", {"frames", plan, "--station=12AB"}, 0, frames12AB, ""},
        {"an empty value after =", {"frames", plan, "--station="}, 1, "",
         "dov frames: missing --station HHHH (four hexadecimal digits): the value given is empty\n"
         "Try 'dov frames --help'.\n"},
        {"a value given to a flag", {"show", plan, "--json=true"}, 1, "",
         "dov show: option '--json' takes no value\nTry 'dov show --help'.\n"},
        {"after -- an operand may begin with -", {"show", "--", "-x.DOV"}, 1, "", "dov show: Cannot read file -x.DOV: "},
        {"after -- --help is a file name", {"show", "--", "--help"}, 1, "", "dov show: Cannot read file --help: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TProgramRun run = Run(c.Args);
        EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
        EXPECT_EQ(run.Out, c.Out);
        // Only the beginning of standard error is compared, as long as c.Err is. The "Cannot read
        // file" rows depend on this: they stop after the colon and leave the rest of the message
        // open.
        EXPECT_EQ(run.Err.substr(0, c.Err.size()), c.Err);
        // An empty c.Err matches the beginning of any text, so the rows that expect silence need
        // this second check.
        if (c.Err.empty()) {
            EXPECT_EQ(run.Err, "");
        }
    }
}

// dov --help lists every command of the table with the synopsis its own help
// opens with, and a summary, within 80 columns.
TEST_F(DovCli, UsageListsEveryCommandAsItsHelpOpens) {
    const std::string usage = Run({"--help"}).Out;
    for (const dov::TCommand& command : dov::CommandTable()) {
        const std::string help = command.Help, opening = "Usage: dov ";
        // rfind with position 0 can match only at the very start, so this means "begins with".
        ASSERT_EQ(help.rfind(opening, 0), 0u) << command.Name;
        // Takes the rest of the help's first line after "Usage: dov ", and puts a line end and two
        // spaces before it. The synopsis is thus found only where it opens an indented line of the
        // usage, not in the middle of a sentence.
        const std::string synopsis = "\n  " + help.substr(opening.size(), help.find('\n') - opening.size());
        const size_t at = usage.find(synopsis);
        ASSERT_NE(at, std::string::npos) << "dov --help lacks" << synopsis << "\n" << usage;
        // The summary: the help's first line after the synopsis, as a phrase.
        std::istringstream lines(help);
        std::string line;
        // Passes over further "Usage: dov " lines and continuation lines indented by three spaces;
        // the first line that is neither stays in line.
        while (std::getline(lines, line) && (line.rfind(opening, 0) == 0 || line.rfind("   ", 0) == 0)) {}
        // Only the first word is compared, with a small first letter: a help line that began
        // "Prints the" would be looked for as " prints ".
        std::string phrase = line.substr(0, line.find(' '));
        phrase[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(phrase[0])));
        // The search starts at the synopsis, and the word must follow within 240 bytes, so a match
        // far down the usage does not count. A missing word fails too: npos minus at is a huge
        // unsigned number.
        EXPECT_LT(usage.find(" " + phrase + " ", at) - at, 240u) << command.Name << "'s summary '" << line << "'";
    }
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// A command run inside the test, with the program directory the fixture made
// (main would take the test program's own folder).
class DovNothingToList : public FreshState {
protected:
    TDovRun RunCommand(const std::string& name, const std::vector<std::string>& args) {
        std::ostringstream out, err;
        TDovRun run;
        // The dov:: is needed: without it the name would mean this member, which takes no streams.
        run.Code = dov::RunCommand(name, args, out, err);
        run.Out = out.str();
        run.Err = err.str();
        return run;
    }
};

TEST_F(DovNothingToList, PortsSaysOnStandardErrorWhenItFindsNoneOrMoreThanTheWindowOffers) {
    // Makes records that carry a friendly name and nothing else. The third one is "Port 3 ", then
    // whatever CommPortMarker() returns, then "port3)".
    const auto devices = [](int count) {
        std::vector<platform::TDeviceRecord> list;
        for (int n = 1; n <= count; ++n) {
            platform::TDeviceRecord d;
            d.Properties[platform::TDeviceProperty::FriendlyName] = "Port " + std::to_string(n) + " " +
                                                                    unit_File::TextToUtf8(unit_COMM::CommPortMarker()) +
                                                                    "port" + std::to_string(n) + ")";
            list.push_back(d);
        }
        return list;
    };
    const struct {
        const char* Name;
        int Devices;
        size_t Lines;
        std::string Err;
    } cases[] = {
        // Windows has no pseudo-terminals, so no simulator for dov ports to list.
        {"none", 0, 0,
         std::string("dov ports: no serial ports found (no serial device present") +
             (platform::PseudoTerminalsExist() ? ", and no dov simulate running)\n" : ")\n")},
        {"as many as the window offers", unit_COMM::CommOffered, unit_COMM::CommOffered, ""},
        {"more than the window offers", 12, 12, "dov ports: 12 ports found; the window's port list offers the first 9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        platform::SetDeviceListOverride(devices(c.Devices));
        // CommName is global and outlives a case. Clearing it keeps a name left by the row before
        // from satisfying the comparison with CommName[1] below.
        std::fill(std::begin(unit_COMM::CommName), std::end(unit_COMM::CommName), std::u16string());
        const TDovRun run = RunCommand("ports", {});
        EXPECT_EQ(run.Code, 0);
        // The list itself is never cut: 12 devices give 12 lines, and the window's limit is
        // mentioned on standard error only.
        EXPECT_EQ(TextLines(run.Out).size(), c.Lines) << run.Out;
        if (c.Lines > 0) {
            // The names count from 1, so the first line printed belongs to CommName[1].
            EXPECT_EQ(TextLines(run.Out)[0], unit_File::TextToUtf8(unit_COMM::CommName[1]));
        }
        EXPECT_EQ(run.Err, c.Err);
    }
}

TEST_F(DovNothingToList, LogOnAFreshProgramFolderSaysThereIsNoSendLogYet) {
    const std::string log = unit_File::TextToUtf8(unit_File::SendLogPath());
    const std::string says =
        "dov log: no send log yet: " + log + " is written by the first transfer (dov send, or Send in the window)\n";
    TDovRun run = RunCommand("log", {});
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, says);
    run = RunCommand("log", {"--json"});
    EXPECT_EQ(run.Code, 0);
    // With --json, standard output still carries a whole document with an empty list, while the
    // sentence for people goes to standard error as before.
    EXPECT_NE(run.Out.find("\"transfers\":[\n]"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("\"sound\":true"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err, says);
    // A log named on the command line that is not there stays a fault.
    EXPECT_THROW(dov::RunCommand("log", {(dir / "Other.Dat").string()}), unit_File::EInOutError);
}

TEST(NaturalOrder, DigitRunsCompareAsNumbers) {
    const struct {
        const char* Before;
        const char* After;
    } cases[] = {
        {"DOV II simulator (/dev/pts/3)", "DOV II simulator (/dev/pts/10)"},
        {"ttyUSB9", "ttyUSB10"},
        {"ttyACM0", "ttyS0"},
        {"ttyS2", "ttyS10"},
        {"ttyS", "ttyS0"},
        {"pts/007", "pts/8"},
        {"USB UART (/dev/ttyUSB1)", "USB UART (/dev/ttyUSB1a)"},
    };
    // Each pair is asked both ways round, so an order that calls two different names equal fails
    // as well. Comparing plain text would put "ttyUSB10" before "ttyUSB9", because '1' is less
    // than '9'; as numbers, 9 comes before 10.
    for (const auto& c : cases) {
        EXPECT_TRUE(platform::NaturalOrderBefore(c.Before, c.After)) << c.Before << " before " << c.After;
        EXPECT_FALSE(platform::NaturalOrderBefore(c.After, c.Before)) << c.After << " not before " << c.Before;
    }
    // A name does not come before itself, which std::sort requires of a comparison.
    EXPECT_FALSE(platform::NaturalOrderBefore("ttyS1", "ttyS1"));
}

}  // namespace
