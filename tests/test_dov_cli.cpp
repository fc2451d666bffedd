// dov frames, check, show and log, run as the built program on small fixtures
// (dov show of bytes beyond ASCII: test_dov_cli_posix / _win32).
#include <algorithm>
#include <filesystem>

#include "dov/dov.h"
#include "dov_cli_fixture.h"
#include "os_texts.h"

namespace {

// Each row runs dov frames and compares its whole standard output with a file of expected frames
// from the test data, so one changed byte in the text fails the row.
TEST_F(DovCli, FramesMatchIndependentEncodings) {
    struct {
        const char* what;
        // The file and --station come in both orders over the rows, so option parsing must not
        // depend on position. Without --station the expected frames are the broadcast ones.
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {"a short file, broadcast", {"frames", Data("three_lines.DOV")}, "frames_three_lines.txt"},
        {"out-of-range, signed and hexadecimal fields, station 12AB",
         {"frames", Data("mixed.DOV"), "--station", "12AB"}, "frames_mixed_12AB.txt"},
        {"bytes of no code page, station 0000", {"frames", "--station", "0000", Data("odd_bytes.DOV")},
         "frames_odd_bytes_0000.txt"},
    };
    for (const auto& c : cases) {
        const TProgramRun run = Run(c.args);
        // The error text is attached to the exit code check because it tells why a run failed. The
        // last check then wants standard error empty, so even a warning beside correct frames
        // fails.
        EXPECT_EQ(run.ExitCode, 0) << c.what << ": " << run.Err;
        EXPECT_EQ(run.Out, DataFile(c.expected)) << c.what;
        EXPECT_EQ(run.Err, "") << c.what;
    }
}

// Entry 20 belongs to block 1: 255 entries over 15 blocks make 17 to a block, so block 1 starts at
// entry 18. Block 0 could therefore be encoded without trouble, and the empty output shows that
// dov frames encodes the whole schedule before it prints the first frame.
TEST_F(DovCli, FramesOfAnEntryThatCannotBeEncodedPrintNothing) {
    const TProgramRun run = Run({"frames", Data("bad_field.DOV")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "dov frames: " + Data("bad_field.DOV") + ": entry 20, field HH: 'x1' is not a valid integer value\n");
}

TEST_F(DovCli, BadInputAndUsage) {
    struct {
        const char* what;
        std::vector<std::string> args;
        // Only the start of standard error is compared, so a row may stop where the rest is of no
        // interest. Rows that end in a line end pin the whole first line.
        std::string errStart;
        int code;  // dov check and dov log: 2, trouble, as dov diff has it
    } cases[] = {
        {"missing file", {"frames", "/nonexistent/Plan.DOV"},
         "dov frames: Cannot read file /nonexistent/Plan.DOV: " + MissingFolderText() + "\n", 1},
        {"a directory", {"show", "/"}, "dov show: Cannot read file /: " + FolderAsFileText() + "\n", 1},
        {"no file", {"frames"}, "dov frames: missing schedule FILE\nTry 'dov frames --help'.\n", 1},
        {"a station of three digits", {"frames", "x", "--station", "12A"},
         "dov frames: '12A' is not a station address of four hexadecimal digits\n", 1},
        {"a station that is not hexadecimal", {"frames", "x", "--station", "12AG"},
         "dov frames: '12AG' is not a station address", 1},
        {"station without a value", {"frames", "x", "--station"}, "dov frames: option '--station' needs a value\n", 1},
        {"unknown option", {"check", "x", "--fast"}, "dov check: unknown option '--fast'\n", 2},
        {"two files", {"show", "a", "b"}, "dov show: unexpected argument 'b'\n", 1},
        {"missing log", {"log", "/nonexistent/SendLog.Dat"}, "dov log: Cannot read file /nonexistent/SendLog.Dat", 2},
    };
    for (const auto& c : cases) {
        const TProgramRun run = Run(c.args);
        EXPECT_EQ(run.ExitCode, c.code) << c.what;
        EXPECT_EQ(run.Out, "") << c.what;
        // substr cuts at the end of the string, so an error text shorter than errStart gives a
        // plain mismatch and no exception.
        EXPECT_EQ(run.Err.substr(0, c.errStart.size()), c.errStart) << c.what;
    }
}

// A schedule file named as a Windows device is refused by every command that
// reads one, before anything is opened: on Windows the device would be read
// (a serial port: dov would wait for good). The same on every OS.
TEST_F(DovCli, WindowsDeviceNamesAreRefusedBeforeAnythingIsOpened) {
    const std::string plan = Data("clean.DOV");
    // Only the send row gets this path. The check after the loop uses it to prove that the refusal
    // came before the first frame was logged.
    const std::string log = (dir / "SendLog.Dat").string();
    const struct {
        std::vector<std::string> Args;
        // The part of the message that names the device: folder, drive and extension are dropped
        // and letters are in upper case, so com9.backup.DOV is told as COM9 and C:com3 as COM3. In
        // the diff row the device is the second file, behind a good first one, so both operands
        // have to be tested.
        std::string Says;
    } cases[] = {
        {{"show", "COM1.DOV"}, "dov show: Cannot read file COM1.DOV: on Windows COM1 is a device (a serial port)"},
        {{"frames", "AUX"}, "dov frames: Cannot read file AUX: on Windows AUX is a device (the first serial port)"},
        {{"check", (dir / "nul.txt").string()}, "on Windows NUL is a device (the null device)"},
        {{"show", "con", "--json"}, "on Windows CON is a device (the console)"},
        {{"frames", "Lpt2.dov", "--station", "0001"}, "on Windows LPT2 is a device (a printer port)"},
        {{"show", "C:com3"}, "on Windows COM3 is a device (a serial port)"},
        {{"diff", plan, "com9.backup.DOV"}, "on Windows COM9 is a device (a serial port)"},
        {{"send", "CONIN$", "--port", "Not Comm", "--log", log}, "on Windows CONIN$ is a device (the console's input)"},
    };
    TProgramOptions quick;
    // A command that did open a device could wait without end. The limit is there to keep such a
    // run from holding up the whole test program.
    quick.TimeLimit = std::chrono::seconds(20);
    for (const auto& c : cases) {
        // The trace reads the first two arguments, so every row needs a command and at least one
        // more argument.
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        const TProgramRun run = Run(c.Args, quick);
        // diff and check: a file they cannot read is trouble.
        EXPECT_EQ(run.ExitCode, c.Args[0] == "diff" || c.Args[0] == "check" ? 2 : 1);
        // With --json the error is expected twice: as a JSON object on standard output and as text
        // on standard error. Without it standard output must stay empty.
        const bool asJson = std::find(c.Args.begin(), c.Args.end(), "--json") != c.Args.end();
        if (asJson)
            EXPECT_EQ(run.Out.rfind("{\n  \"error\": {\n    \"kind\": \"file\"", 0), 0u) << run.Out;
        else
            EXPECT_EQ(run.Out, "");
        // Searched for anywhere in the text, since most rows leave out the "dov command: Cannot
        // read file" part before it.
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("not a file, whatever its case and extension"), std::string::npos) << run.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(log)) << "frames were logged";
}

// Every command of the table, so a new one cannot go without its help.
TEST_F(DovCli, HelpOnEveryCommand) {
    // The table is the one linked into this test, while the help comes from the built program. The
    // two must come from the same sources, or a command known here may be unknown there.
    for (const dov::TCommand& declared : dov::CommandTable()) {
        const std::string command = declared.Name;
        const TProgramRun run = Run({command, "--help"});
        EXPECT_EQ(run.ExitCode, 0) << command;
        // rfind with position 0 can match only at the very start, so this is a prefix test that
        // does not search the rest of the help text.
        EXPECT_EQ(run.Out.rfind("Usage: dov " + command, 0), 0u) << command << ": " << run.Out;
    }
}

// The built program's exit codes for diff, and a JSON document on its standard output.
TEST_F(DovCli, DiffExitCodesAndJsonThroughTheProgram) {
    PutFile("Other.DOV", "PC,001,08,30,15,51\r\n");
    const struct {
        const char* What;
        std::vector<std::string> Args;
        int Code;
        // An empty text marks a row that ends in trouble: nothing may be printed on standard
        // output, and the message must be one of dov diff. A trouble row for another command would
        // need its own prefix below.
        std::string OutStart;
    } cases[] = {
        {"the same", {"diff", Data("three_lines.DOV"), Data("three_lines.DOV")}, 0, Data("three_lines.DOV") + " and "},
        {"different", {"diff", Data("three_lines.DOV"), (dir / "Other.DOV").string()}, 1, "No.  "},
        {"missing", {"diff", Data("three_lines.DOV"), (dir / "None.DOV").string()}, 2, ""},
        {"usage", {"diff", Data("three_lines.DOV")}, 2, ""},
        {"json", {"diff", Data("three_lines.DOV"), (dir / "Other.DOV").string(), "--json"}, 1, "{\n  \"a\": "},
        {"show json", {"show", Data("three_lines.DOV"), "--json"}, 0, "{\n  \"file\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TProgramRun run = Run(c.Args);
        EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
        EXPECT_EQ(run.Out.rfind(c.OutStart, 0), 0u) << run.Out;
        // Every string starts with the empty string, so for these rows the prefix check above
        // passes whatever was printed. The real checks are made here.
        if (c.OutStart.empty()) {
            EXPECT_EQ(run.Out, "");
            EXPECT_EQ(run.Err.rfind("dov diff: ", 0), 0u) << run.Err;
        }
    }
}

TEST_F(DovCli, CheckListsEveryFaultByLine) {
    // Run from the data directory, so that the file name in the summary is short.
    TProgramOptions inData;
    inData.WorkingDirectory = DOV_TEST_DATA;
    const TProgramRun run = Run({"check", "check_faults.DOV"}, inData);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out,
              "line 2: PCNum '003' is not the entry's number among the PC entries, '002'\n"
              "line 2: HH '24' is not two digits from 00 to 23\n"
              "line 2: MM '60' is not two digits from 00 to 59\n"
              "line 2: SS '5' is not two digits from 00 to 59\n"
              "line 2: ms '100' is not two digits from 00 to 99\n"
              "line 3: type 'Pc' is not empty, PC, SPC or CO\n"
              "line 4: HH '00' on an SPC entry, which has no time\n"
              "line 5: PCNum '007' on an entry without a type\n"
              "file: 256 lines, not 255 (lines past 255 are not loaded)\n"
              "check_faults.DOV: 9 faults\n");

    const TProgramRun clean = Run({"check", Data("clean.DOV")});
    EXPECT_EQ(clean.ExitCode, 0) << clean.Out;
    EXPECT_EQ(clean.Out, Data("clean.DOV") + ": no faults\n");

    const TProgramRun shortFile = Run({"check", Data("line_ends.DOV")});
    EXPECT_EQ(shortFile.ExitCode, 1);
    EXPECT_NE(shortFile.Out.find("line 3: ms '04\\r' is not two digits from 00 to 99\n"), std::string::npos)
        << shortFile.Out;
    EXPECT_NE(shortFile.Out.find("file: 5 lines, not 255"), std::string::npos) << shortFile.Out;
}

TEST_F(DovCli, LogDecodesTransfers) {
    const TProgramRun run = Run({"log", Data("SendLog_sample.Dat")});
    EXPECT_EQ(run.ExitCode, 1) << "a faulty frame and an unknown line";
    // The sample log is checked at both ends only; the blocks between are not compared. Entries
    // without a type are not listed, so a block that holds none is just its OK line.
    const std::string expectedStart =
        "transfer 20261221 093000, station FFFF (broadcast), 15 frames, blocks 0-14\n"
        "  block 0: OK\n"
        "    001 PC 08:30:15.50\n"
        "    002 SPC\n"
        "    003 CO 23:59:59.99\n"
        "  block 1: OK\n";
    EXPECT_EQ(run.Out.substr(0, expectedStart.size()), expectedStart);
    const std::string expectedEnd =
        "transfer 20261221 093105, station 12AB, 2 frames, blocks 0-1\n"
        "  block 0: OK\n"
        "    001 PC 08:30:15.50\n"
        "    002 SPC\n"
        "    003 CO 23:59:59.99\n"
        "  block 1: BCC 00 expected B4\n"
        "line 17: neither a timestamp nor a frame line\n";
    // Without this stop a shorter output would make the unsigned subtraction below wrap to a huge
    // position, and substr would throw instead of showing a failed comparison.
    ASSERT_GE(run.Out.size(), expectedEnd.size());
    EXPECT_EQ(run.Out.substr(run.Out.size() - expectedEnd.size()), expectedEnd);

    const TProgramRun clean = Run({"log", Data("SendLog_clean.Dat")});
    EXPECT_EQ(clean.ExitCode, 0) << clean.Out;
}

TEST_F(DovCli, LogReadsWhatTheSendLogWrites) {
    // A transfer cut short, then a frame whose length is wrong.
    unit_File::SetSendLogPath(unit_File::Utf8ToText((dir / "SendLog.Dat").string()));
    // Entry 18 is the first of block 1. It shows that the decoder counts on from block to block:
    // it must come out as 018, not as 001.
    unit_File::Prg[18] = unit_File::TProgram{u"CO", u"001", u"12", u"00", u"00", u"00"};
    // The timestamp line opens the transfer and has to be written before its frames; frames with
    // no such line before them are reported as a transfer without a timestamp.
    unit_File::WriteSendLog(u"20261221 120000");
    for (int block = 0; block < 2; ++block) {
        // CommSendBytes adds the BCC and ETX to the frame text, so the log line holds the same
        // bytes that CommSend would put on the wire.
        const auto bytes =
            unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(block, unit_Transfer::StationFromText(u"0001")));
        unit_File::WriteSendLog(unit_File::SendLogFrameLine(bytes.data(), bytes.size()));
    }
    // The BCC is the XOR of the bytes after the leading 02. Here that is 01 alone, while the BCC
    // place, the last but one, holds 00: hence "BCC 00 expected 01". The block index would be byte
    // 7, which four bytes do not reach, so the block is told as "?".
    const uint8_t shortFrame[] = {0x02, 0x01, 0x00, 0x03};
    unit_File::WriteSendLog(unit_File::SendLogFrameLine(shortFrame, sizeof shortFrame));
    const TProgramRun run = Run({"log", (dir / "SendLog.Dat").string()});
    EXPECT_EQ(run.ExitCode, 1);
    // The short frame counts among the 3 frames but not in the range of blocks, because its block
    // is unknown.
    EXPECT_EQ(run.Out,
              "transfer 20261221 120000, station 0001, 3 frames, blocks 0-1\n"
              "  block 0: OK\n"
              "  block 1: OK\n"
              "    018 CO 12:00:00.00\n"
              "  block ?: length 4, BCC 00 expected 01\n");
}

}  // namespace

namespace {

// One transfer of one frame, the frame of block 0 changed by change (its
// check byte made to fit again), after the timestamp line stamp.
struct TLogCheck {
    // Also the source of the test's name through RowName, so two rows must not have names that
    // come out the same there; GoogleTest refuses duplicate test names.
    const char* Name;
    const char* Stamp;
    // Gets the frame text before BCC and ETX are added at its end, so an index here is the byte
    // number in the report: f[5] is "header byte 5". A plain function pointer, so the lambdas in
    // the table cannot capture anything.
    void (*Change)(std::u16string& frame);
    int Exit;
    std::string Says;  // in the report
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TLogCheck& row, std::ostream* os) { *os << row.Name; }

// A faulty row is wrong either in its frame or in its stamp, never in both, so the report can be
// traced to one cause. The index 15 is the first past 14, and 2026 is not divisible by 4, so its
// February ends at 28. Two rows have two bad numbers in one stamp and expect both to be told:
// checking must not stop at the first.
const TLogCheck LogChecks[] = {
    {"a sound transfer on a leap day", "20240229 235959", [](std::u16string&) {}, 0, "transfer 20240229 235959, "},
    {"a header byte that is not E", "20261221 101500", [](std::u16string& f) { f[5] = u'X'; }, 1,
     "  block 0: header byte 5 58 expected 45\n"},
    {"the fixed byte before the entries", "20261221 101500", [](std::u16string& f) { f[8] = 0x0E; }, 1,
     "  block 0: header byte 8 0E expected 0F\n"},
    {"a block index past the table", "20261221 101500", [](std::u16string& f) { f[7] = 15; }, 1,
     "  block 15: block 15 outside 0-14\n"},
    {"month 13 and hour 24", "20261321 240000", [](std::u16string&) {}, 1,
     "transfer 20261321 240000 (FAULT timestamp: month 13 outside 01-12, hour 24 outside 00-23), "},
    {"the 29th of February in a year that is no leap year", "20260229 101500", [](std::u16string&) {}, 1,
     "(FAULT timestamp: day 29 outside 01-28)"},
    {"minute and second 60", "20261221 106060", [](std::u16string&) {}, 1,
     "(FAULT timestamp: minute 60 outside 00-59, second 60 outside 00-59)"},
};

// DovCli already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class DovLogCheck : public DovCli, public ::testing::WithParamInterface<TLogCheck> {};

TEST_P(DovLogCheck, ReportsEachFaultOfHeaderBlockAndTimestamp) {
    const TLogCheck& c = GetParam();
    std::u16string frame = unit_Transfer::PrgFrame(0, unit_Transfer::BroadcastStation);
    // The change must come before CommSendBytes, which computes the BCC over the changed text. The
    // other way round the rows that alter the frame would have a wrong check byte as well.
    c.Change(frame);
    const std::vector<uint8_t> bytes = unit_COMM::CommSendBytes(frame);
    PutFile("SendLog.Dat", std::string(c.Stamp) + "\r\n" +
                               unit_File::TextToUtf8(unit_File::SendLogFrameLine(bytes.data(), bytes.size())) + "\r\n");
    const TProgramRun run = Run({"log", (dir / "SendLog.Dat").string()});
    EXPECT_EQ(run.ExitCode, c.Exit) << run.Out;
    EXPECT_NE(run.Out.find(c.Says), std::string::npos) << run.Out;
    // Only the exit code is compared here: the form of the output must not change the verdict on
    // the log.
    const TProgramRun json = Run({"log", (dir / "SendLog.Dat").string(), "--json"});
    EXPECT_EQ(json.ExitCode, c.Exit) << json.Out;
}

INSTANTIATE_TEST_SUITE_P(Rows, DovLogCheck, ::testing::ValuesIn(LogChecks),
                         [](const ::testing::TestParamInfo<TLogCheck>& info) { return RowName(info.param.Name); });

// Larger than any schedule, many transfers: read to its end, transfer by
// transfer; and frames that run on past any transfer's size are told in pieces.
TEST_F(DovCli, LogReadsALogOfAnySizeToItsEnd) {
    const std::vector<uint8_t> bytes =
        unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(0, unit_Transfer::BroadcastStation));
    const std::string frameLine =
        unit_File::TextToUtf8(unit_File::SendLogFrameLine(bytes.data(), bytes.size())) + "\r\n";
    {
        // Binary mode keeps each CR LF as it is on every OS. The stream lives in its own block, so
        // that it is flushed and closed before the program reads the file.
        std::ofstream out(dir / "SendLog.Dat", std::ios::binary);
        // 2000 frames without a timestamp first, then transfers past the size of a schedule file.
        for (int i = 0; i < 2000; ++i) out << frameLine;
        // 17 is the length of a timestamp line: 15 characters, CR and LF. The loop runs while the
        // count is at most the limit, so this part alone ends up larger than the largest schedule
        // file. A reader that applied the schedule's limit to logs would fail here.
        for (size_t written = 0; written <= unit_File::ScheduleFileLimit; written += 17 + frameLine.size())
            out << "20261221 101500\r\n" << frameLine;
        // A stamp used nowhere else in the log, so finding it in the output proves that reading
        // reached the last transfer.
        out << "20261221 235959\r\n" << frameLine;
    }
    const TProgramRun run = Run({"log", (dir / "SendLog.Dat").string()});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_EQ(run.Out.rfind("transfer without a timestamp, station FFFF (broadcast), 1000 frames", 0), 0u);
    EXPECT_NE(run.Out.find("transfer 20261221 235959, station FFFF (broadcast), 1 frame, blocks 0\n  block 0: OK\n"),
              std::string::npos)
        << "the last transfer was not reached";
    EXPECT_NE(run.Out.find("line 1001: more than 1000 frames in one transfer"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(DovCli, ShowCutsACellWiderThanAnyScheduleFieldWithAMark) {
    struct TCase {
        const char* Name;
        std::string Field;  // the HH field of entry 1
        // A cell has at most 24 characters, the mark included: 25 sevens become 23 sevens and the
        // mark, while 24 eights stay whole.
        std::string Shown;
    } cases[] = {
        {"a megabyte field", std::string(1 << 20, '9'), std::string(23, '9') + "\u2026"},
        {"just at the limit, whole", std::string(24, '8'), std::string(24, '8')},
        {"one over the limit", std::string(25, '7'), std::string(23, '7') + "\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutFile("Wide.DOV", "PC,001," + c.Field + ",00,00,00\r\n");
        const TProgramRun run = Run({"show", (dir / "Wide.DOV").string()}, {});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        // Splits the output at its line feeds. Text after the last line feed would be dropped,
        // which does no harm as only the first two lines matter.
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> out;
            for (size_t at = 0, end; (end = run.Out.find('\n', at)) != std::string::npos; at = end + 1)
                out.push_back(run.Out.substr(at, end - at));
            return out;
        }();
        // Ends the test before lines[1] is read from a list that may be too short.
        ASSERT_GE(lines.size(), 2u) << run.Out.substr(0, 300);
        // lines[0] is the heading, so the only entry is at index 1. The fields after the wide one
        // must still be there, uncut.
        EXPECT_EQ(lines[1], "001  PC    001  " + c.Shown + "  00  00  00");
        // The row could be right while the heading is padded to the width of the uncut field; a
        // total below 400 bytes excludes that, even for the megabyte field.
        EXPECT_LT(run.Out.size(), 400u) << "a wide cell widened every row";
    }
}

}  // namespace

namespace {

// What dov prints of a field: control characters (C0, DEL and C1) and bytes of
// no character as codes, every other character as it is.
TEST(DovPrintable, ShowsControlCharactersAsCodes) {
    const struct {
        const char* Why;
        std::u16string Text;
        std::string Shown;
    } cases[] = {
        {"line end and tab", u"a\r\n\tb", "a\\r\\n\\tb"},
        {"other C0 and DEL", u"\u0001\u001F\u007F", "\\x01\\x1F\\x7F"},
        {"C1, as code page 1252's undefined bytes become", u"X\u0081\u008D\u0080\u009F", "X\\x81\\x8D\\x80\\x9F"},
        {"the first characters after C1", u"\u00A0\u00E9", "\u00A0\u00E9"},
        {"a byte of no character", std::u16string(1, char16_t(0xDCE9)), "\\xE9"},
        {"plain text", u"PC 001", "PC 001"},
    };
    for (const auto& c : cases) EXPECT_EQ(unit_File::PrintableText(c.Text), c.Shown) << c.Why;
}

// The longest line dov log reads is the same with either line end: the CR of
// CR LF is no part of the line.
struct TLongLine {
    const char* Name;
    // Characters before the line end, which is not counted.
    size_t Length;
    const char* End;
    // True if the line is taken in and judged by its content, false if it is refused for its
    // length.
    bool Read;
};

// Counting bytes of the file would not do: 65536 characters with CR LF and 65537 with LF both take
// 65538 bytes, yet the first is read and the second refused.
const TLongLine LongLines[] = {
    {"the limit with LF", unit_File::SendLogLineLimit, "\n", true},
    {"the limit with CR LF", unit_File::SendLogLineLimit, "\r\n", true},
    {"the limit without a line end", unit_File::SendLogLineLimit, "", true},
    {"one past the limit with LF", unit_File::SendLogLineLimit + 1, "\n", false},
    {"one past the limit with CR LF", unit_File::SendLogLineLimit + 1, "\r\n", false},
    {"one past the limit without a line end", unit_File::SendLogLineLimit + 1, "", false},
};

void PrintTo(const TLongLine& c, std::ostream* os) { *os << c.Name; }

class DovLogLongLine : public DovCli, public ::testing::WithParamInterface<TLongLine> {};

TEST_P(DovLogLongLine, OneLimitForBothLineEnds) {
    const TLongLine& c = GetParam();
    PutFile("SendLog.Dat", std::string(c.Length, 'x') + c.End);
    const TProgramRun run = Run({"log", (dir / "SendLog.Dat").string()});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    // Both outcomes end with exit code 1, because a line of x is no log line either; only the
    // message tells them apart. It has the number 65536 written out, so it must be changed
    // together with SendLogLineLimit.
    const std::string says = c.Read ? "line 1: neither a timestamp nor a frame line" : "line 1: longer than 65536";
    // The output is cut to 300 characters so that a failure does not print a line of 64 KB.
    EXPECT_NE(run.Out.find(says), std::string::npos) << c.Name << ": " << run.Out.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Rows, DovLogLongLine, ::testing::ValuesIn(LongLines),
                         [](const ::testing::TestParamInfo<TLongLine>& info) { return RowName(info.param.Name); });

}  // namespace
