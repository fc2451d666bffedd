// Schedule files: the format written, the splitting rule that reads it, the
// saved-schedule list and the name box, and the two mended faults: a save that
// fails keeps the earlier file (test_schedule_files_posix), and a name cannot lead
// outside the program directory.
#include <algorithm>
#include <filesystem>
#include <random>

#include "fixture.h"
#include "os_texts.h"
#include "platform/codepage.h"

namespace {

// The text an empty table is saved as: 255 lines of five commas and CR LF. Each line is 7 bytes,
// so the whole is 255 * 7 = 1785. The count is written out here instead of taken from PrgMax, so a
// table of another length no longer matches.
std::string EmptyScheduleFile() {
    std::string s;
    for (int i = 0; i < 255; ++i) s += ",,,,,\r\n";
    return s;
}

// Tests here save and load through App.Path but look at the result in dir. The two must name the
// same folder, except where a test moves App.Path itself. The table is global state, so a test
// that checks a load first puts something into it that the load has to replace.
class ScheduleFiles : public FreshState {
protected:
    // Every entry typed, so that an entry left unread shows.
    void FillTable() {
        // Entries count from 1 to PrgMax; slot 0 is no entry and is left alone.
        for (int i = 1; i <= unit_File::PrgMax; ++i)
            unit_File::Prg[i] = unit_File::TProgram{u"X", u"999", u"99", u"99", u"99", u"99"};
    }
    // Works on a copy under another name, so the test data itself is not written to.
    void PutData(const std::string& fixture, const std::string& as) { PutFile(as, DataFile(fixture)); }
};

// Checks the size apart from the content, so a wrong line count or line end shows as a plain
// number before the long text is compared.
TEST_F(ScheduleFiles, EmptyScheduleIs255LinesOfFiveCommas) {
    unit_File::WriteEvent(u"a");
    const std::string bytes = FileBytes("a.DOV");
    EXPECT_EQ(bytes.size(), 1785u);
    EXPECT_EQ(bytes, EmptyScheduleFile());
}

// The largest schedule the window saves: 255 timed entries, 5100 bytes (the
// size the README and the refusal of a file over 4 MB give).
TEST_F(ScheduleFiles, AFullScheduleIs5100Bytes) {
    // Both types have two letters and a time, so odd and even entries make lines of equal length:
    // PC,001,23,59,59,99 is 18 characters, with CR LF 20, and 255 * 20 = 5100.
    for (int i = 1; i <= unit_File::PrgMax; ++i) unit_File::SetPrgType(i, i % 2 ? u"PC" : u"CO");
    // The number is part of each line, so it has to be filled in before the save; three digits are
    // counted in the 20 bytes.
    unit_File::RenumberPrg();
    for (int i = 1; i <= unit_File::PrgMax; ++i) {
        unit_File::SetPrgTime(i, unit_File::TPrgTimeField::HH, u"23");
        unit_File::SetPrgTime(i, unit_File::TPrgTimeField::MM, u"59");
        unit_File::SetPrgTime(i, unit_File::TPrgTimeField::SS, u"59");
        unit_File::SetPrgTime(i, unit_File::TPrgTimeField::ms, u"99");
    }
    unit_File::WriteEvent(u"Full");
    EXPECT_EQ(FileBytes("Full.DOV").size(), 5100u);
}

// Uses the first, second and last entries, so a table shifted by one or cut short at either end
// shows. An SPC entry has no time, yet its four commas for the empty time fields are still
// written.
TEST_F(ScheduleFiles, LinesHoldTheSixFieldsInOrder) {
    unit_File::Prg[1] = unit_File::TProgram{u"PC", u"001", u"08", u"30", u"15", u"50"};
    unit_File::Prg[2] = unit_File::TProgram{u"SPC", u"002", u"", u"", u"", u""};
    unit_File::Prg[255] = unit_File::TProgram{u"CO", u"001", u"23", u"59", u"59", u"99"};
    unit_File::WriteEvent(u"Morning");
    std::string expected = "PC,001,08,30,15,50\r\nSPC,002,,,,\r\n";
    for (int i = 3; i <= 254; ++i) expected += ",,,,,\r\n";
    expected += "CO,001,23,59,59,99\r\n";
    EXPECT_EQ(FileBytes("Morning.DOV"), expected);
}

// Two round trips in one: the table must come back equal, and saving what was loaded must give the
// same bytes. The second check also covers differences in the file that loading would hide.
TEST_F(ScheduleFiles, SaveAndLoadGiveBackEveryField) {
    // Random tables of what the editors produce, then renumbered as the grid keeps them.
    std::mt19937 random(12345);
    // The generator has a fixed seed, so a failing round comes back with the same table on the
    // next run.
    const std::u16string types[] = {u"", u"PC", u"SPC", u"CO"};
    for (int round = 0; round < 8; ++round) {
        unit_File::ClearPrg();
        for (int i = 1; i <= unit_File::PrgMax; ++i) {
            const std::u16string& type = types[random() % 4];
            unit_File::SetPrgType(i, type);
            // Entries of type SPC and empty ones get no time, so blank time fields are mixed in
            // among the filled ones.
            if (type == u"PC" || type == u"CO") {
                unit_File::SetPrgTime(i, unit_File::TPrgTimeField::HH,
                                      unit_File::FormatNum(static_cast<int32_t>(random() % 24), 2));
                unit_File::SetPrgTime(i, unit_File::TPrgTimeField::MM,
                                      unit_File::FormatNum(static_cast<int32_t>(random() % 60), 2));
                unit_File::SetPrgTime(i, unit_File::TPrgTimeField::SS,
                                      unit_File::FormatNum(static_cast<int32_t>(random() % 60), 2));
                unit_File::SetPrgTime(i, unit_File::TPrgTimeField::ms,
                                      unit_File::FormatNum(static_cast<int32_t>(random() % 100), 2));
            }
        }
        // Copied whole, slot 0 included, so the array needs PrgMax + 1 places to keep the same
        // indexes as Prg.
        unit_File::TProgram saved[unit_File::PrgMax + 1];
        std::copy(std::begin(unit_File::Prg), std::end(unit_File::Prg), std::begin(saved));
        unit_File::WriteEvent(u"round");
        const std::string bytes = FileBytes("round.DOV");
        // Without this the table would still hold the saved values, and a load that did nothing
        // would pass.
        FillTable();
        unit_File::ReadEvent(u"round");
        for (int i = 1; i <= unit_File::PrgMax; ++i)
            ASSERT_EQ(unit_File::Prg[i], saved[i]) << "round " << round << ", entry " << i;
        unit_File::WriteEvent(u"again");
        ASSERT_EQ(FileBytes("again.DOV"), bytes) << "round " << round;
    }
}

// Text in odd forms is kept, not corrected: the type stays in lower case and surplus commas stay
// in ms. The final comparison of whole files works because the test data already has the shape a
// save writes, 255 lines with CR LF.
TEST_F(ScheduleFiles, AnyByteSurvivesLoadAndSave) {
    PutData("odd_bytes.DOV", "odd.DOV");
    unit_File::ReadEvent(u"odd");
    EXPECT_EQ(unit_File::Prg[3].PCType, u"pc");
    EXPECT_EQ(unit_File::Prg[3].ms, u"4,5,6");
    unit_File::WriteEvent(u"odd2");
    EXPECT_EQ(FileBytes("odd2.DOV"), DataFile("odd_bytes.DOV"));
}

// The first five fields each take the text up to the next comma and stay empty when no comma is
// left; ms takes whatever remains. With PC,001,12 the two commas give PC and 001, HH, MM and SS
// find none, and 12 lands in ms. A short line is therefore not filled from left to right.
TEST(ScheduleLine, SplittingRule) {
    struct {
        const char* what;
        std::u16string line;
        unit_File::TProgram expected;
    } cases[] = {
        {"a full line", u"PC,001,08,30,15,50", {u"PC", u"001", u"08", u"30", u"15", u"50"}},
        {"an empty entry", u",,,,,", {}},
        {"an empty line", u"", {}},
        {"fewer commas: the rest lands in ms", u"PC,001,12", {u"PC", u"001", u"", u"", u"", u"12"}},
        {"no comma: all of it in ms", u"hello", {u"", u"", u"", u"", u"", u"hello"}},
        {"more commas: ms keeps them", u"PC,001,08,30,15,50,7", {u"PC", u"001", u"08", u"30", u"15", u"50,7"}},
        {"no trimming", u" PC , 1,,,,x ", {u" PC ", u" 1", u"", u"", u"", u"x "}},
        {"a leading comma", u",PC", {u"", u"", u"", u"", u"", u"PC"}},
    };
    for (const auto& c : cases) {
        const unit_File::TProgram got = unit_File::PrgEntryFromLine(c.line);
        EXPECT_EQ(got, c.expected) << c.what << ": '" << unit_File::TextToUtf8(c.line) << "' gave ms '"
                                   << unit_File::TextToUtf8(got.ms) << "', HH '" << unit_File::TextToUtf8(got.HH)
                                   << "'";
    }
    // The other direction: all five commas are written even when the fields after them are empty.
    EXPECT_EQ(unit_File::PrgEntryLine(unit_File::TProgram{u"SPC", u"002", u"", u"", u"", u""}), u"SPC,002,,,,");
}

// The table is filled first, so entries 4 to 255 show that a load clears what the file does not
// mention instead of leaving the former schedule behind its end.
TEST_F(ScheduleFiles, ShortFileEmptiesTheRest) {
    PutData("three_lines.DOV", "three.DOV");
    FillTable();
    unit_File::ReadEvent(u"three");
    EXPECT_EQ(unit_File::Prg[1], (unit_File::TProgram{u"PC", u"001", u"08", u"30", u"15", u"50"}));
    EXPECT_EQ(unit_File::Prg[2], (unit_File::TProgram{u"SPC", u"001", u"", u"", u"", u""}));
    EXPECT_EQ(unit_File::Prg[3], (unit_File::TProgram{u"CO", u"001", u"23", u"59", u"59", u"99"}));
    for (int i = 4; i <= unit_File::PrgMax; ++i) ASSERT_EQ(unit_File::Prg[i], unit_File::TProgram{}) << "entry " << i;
}

TEST_F(ScheduleFiles, LinesPast255AreIgnored) {
    PutData("lines_300.DOV", "long.DOV");
    unit_File::ReadEvent(u"long");
    EXPECT_EQ(unit_File::Prg[1].ms, u"01");
    // Entry 255 must still carry number 255: a further line must neither overwrite the last entry
    // nor be stored behind it.
    EXPECT_EQ(unit_File::Prg[255], (unit_File::TProgram{u"PC", u"255", u"00", u"00", u"00", u"55"}));
}

// A line ends at LF, and one CR directly before it is dropped. A line ending in CR CR LF thus
// keeps one CR in ms, and a CR with no LF after it is ordinary text.
TEST_F(ScheduleFiles, LineEndsLfOrCrLf) {
    PutData("line_ends.DOV", "ends.DOV");
    unit_File::ReadEvent(u"ends");
    EXPECT_EQ(unit_File::Prg[1], (unit_File::TProgram{u"PC", u"001", u"08", u"30", u"15", u"50"})) << "LF alone";
    EXPECT_EQ(unit_File::Prg[2], (unit_File::TProgram{u"PC", u"002", u"08", u"30", u"15", u"50"})) << "CR LF";
    EXPECT_EQ(unit_File::Prg[3].ms, u"04\r") << "only the CR right before the LF goes";
    EXPECT_EQ(unit_File::Prg[4].HH, u"\r") << "a CR inside a line is kept";
    EXPECT_EQ(unit_File::Prg[5], (unit_File::TProgram{u"PC", u"003", u"12", u"00", u"00", u"00"}))
        << "last line without a line end";
    // The end of the file after an unfinished last line does not produce a further entry.
    EXPECT_EQ(unit_File::Prg[6], unit_File::TProgram{});
}

// Covers a mark that belongs to the file against the same three bytes inside a field. Loading
// drops one mark at the very start and no more, so saving has to add one when the first field
// itself begins with those bytes; otherwise the next load would take them from the field.
TEST_F(ScheduleFiles, AByteOrderMarkBeforeTheFirstLineIsSkippedAndWrittenOnlyForTheField) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        unit_File::TProgram First;
        bool KeepsMark = false;  // saved with the mark before the field's own
    } cases[] = {
        {"a byte order mark first", "\xEF\xBB\xBFPC,001,08,30,15,50\r\n", {u"PC", u"001", u"08", u"30", u"15", u"50"}},
        {"a byte order mark and nothing else", "\xEF\xBB\xBF", {}},
        {"only the first one: a second is the field's", "\xEF\xBB\xBF\xEF\xBB\xBF,001,,,,\r\n",
         {platform::AnsiToText("\xEF\xBB\xBF"), u"001", u"", u"", u"", u""}, true},
        {"a field's own mark without one before it", "\xEF\xBB\xBFPC\xEF\xBB\xBF,001,,,,\r\n",
         {platform::AnsiToText("PC\xEF\xBB\xBF"), u"001", u"", u"", u"", u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PutFile("Bom.DOV", c.Bytes);
        unit_File::ReadEvent(u"Bom");
        EXPECT_EQ(unit_File::Prg[1], c.First);
        unit_File::WriteEvent(u"Bom");
        // Saved again as it was read: without the mark, a field's bytes kept;
        // a field that begins with the mark's bytes gets one before it, so
        // that loading skips that one and the field comes back whole.
        const std::string saved = FileBytes("Bom.DOV");
        // The mark is 3 bytes long. Just the beginning of the saved file is compared, since a save
        // writes all 255 lines while each row gives one at most. The first row is expected to come
        // back as PC,001,08,30,15,50 with CR LF, 20 bytes.
        const std::string expected = c.KeepsMark ? c.Bytes : c.Bytes.substr(3);
        EXPECT_EQ(saved.substr(0, expected.size()), expected);
        unit_File::ReadEvent(u"Bom");
        EXPECT_EQ(unit_File::Prg[1], c.First) << "entry 1 changed on saving and loading again";
    }
}

// ReadEvent reports nothing to its caller when a load fails; the emptied table is the one sign of
// it. Each row therefore fills the table again, or the second row would find it already empty from
// the first.
TEST_F(ScheduleFiles, FailedLoadEmptiesTheTableSilently) {
    struct {
        const char* what;
        std::u16string name;
    } cases[] = {
        {"no such file", u"missing"},
        {"a directory of that name", u"folder"},
        {"Plan.B was saved, Plan is looked for", u"Plan"},
    };
    std::filesystem::create_directory(dir / "folder.DOV");
    // The lookup adds .DOV to the name as given: Plan leads to Plan.DOV and does not settle for
    // Plan.B.DOV.
    PutFile("Plan.B.DOV", EmptyScheduleFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillTable();
        EXPECT_NO_THROW(unit_File::ReadEvent(c.name)) << c.what;
        // The first entry left filled says it; the next row still runs.
        const auto filled = std::find_if(&unit_File::Prg[1], &unit_File::Prg[unit_File::PrgMax] + 1,
                                         [](const unit_File::TProgram& p) { return p != unit_File::TProgram{}; });
        EXPECT_EQ(filled, &unit_File::Prg[unit_File::PrgMax] + 1)
            << c.what << ", entry " << filled - &unit_File::Prg[0];
    }
}

// The counterpart of ReadEvent: ReadPrgFile also leaves the table empty but lets EInOutError
// through, with the full path and the system's reason in its text. Callers that need to tell a
// missing file from an empty schedule use this one.
TEST_F(ScheduleFiles, ReadPrgFileLetsTheErrorPass) {
    FillTable();
    try {
        unit_File::ReadPrgFile(unit_File::App.Path + u"missing.DOV");
        FAIL() << "no exception";
    } catch (const unit_File::EInOutError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(unit_File::TextToUtf8(unit_File::App.Path) + "missing.DOV"), std::string::npos)
            << message;
        EXPECT_NE(message.find(MissingFileText()), std::string::npos) << message;
    }
    EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{}) << "a failed load leaves an empty table";
}

TEST_F(ScheduleFiles, PathWithANulNamesNoFile) {
    // Cut at the NUL, the path would name the file "a" beside the one meant.
    const std::u16string path = unit_File::App.Path + std::u16string(u"a\0b.DOV", 7);
    EXPECT_THROW(unit_File::WritePrgFile(path), unit_File::EInOutError);
    EXPECT_THROW(unit_File::ReadPrgFile(path), unit_File::EInOutError);
    // Setting the path raises nothing here; the refusal comes when a line is written to the log.
    unit_File::SetSendLogPath(path);
    EXPECT_THROW(unit_File::WriteSendLog(u"line"), unit_File::EInOutError);
    // An empty folder proves that no file named a was created by the two writes.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(ScheduleFiles, NameWithADotKeepsItWhole) {
    unit_File::WriteEvent(u"Plan.B");
    EXPECT_EQ(FileBytes("Plan.B.DOV"), EmptyScheduleFile());
}

// ------------------------------------------------------------- refused names

TEST_F(ScheduleFiles, RefusedNamesStayInsideTheProgramDirectory) {
    std::filesystem::create_directory(dir / "inner");
    // The program directory is moved one level down while dir stays where it was, so a name that
    // climbs out with .. would reach a real file that the test can compare afterwards.
    unit_File::App.Path = unit_File::Utf8ToText((dir / "inner").string() + "/");
    // A schedule beside the program directory that a name with ".." would reach.
    PutFile("outside.DOV", DataFile("three_lines.DOV"));
    // Both kinds of slash, the colon and the wildcards are refused on every system, also where the
    // file system would accept them. The last name hides its path behind a NUL.
    const std::u16string names[] = {u"../outside", u"..\\outside", u"a/b", u"c:x", u"*", u"a?", u"\"q\"",
                                    u"<x>", u"x|y", std::u16string(u"ok\0../outside", 14)};
    for (const auto& name : names) {
        const std::string shown = unit_File::TextToUtf8(name);
        try {
            unit_File::WriteEvent(name);
            ADD_FAILURE() << "'" << shown << "': no exception";
        } catch (const unit_File::EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("the name is not allowed"), std::string::npos) << e.what();
            EXPECT_NE(e.ErrorCode, 0) << shown;
        }
        // A marker in entry 1: it has to be gone after the load, which shows that the refused name
        // emptied the table rather than being skipped.
        unit_File::Prg[1] = unit_File::TProgram{u"X", u"", u"", u"", u"", u""};
        unit_File::ReadEvent(name);
        EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{}) << "'" << shown << "' loaded";
    }
    // Neither the save changed the file outside, nor did anything appear in the inner folder.
    EXPECT_EQ(FileBytes("outside.DOV"), DataFile("three_lines.DOV"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "inner"));
}

// Windows opens a device, not a file, for these names in any case and with any
// extension; the rule is the same on every OS, so a schedule saved anywhere opens on Windows.
TEST(WindowsDeviceName, NamesTheDeviceWindowsWouldOpen) {
    const struct {
        const char* Why;
        std::u16string FileName, Device;
    } cases[] = {
        {"a serial port", u"COM1", u"COM1"},                  {"lower case with .DOV", u"com1.DOV", u"COM1"},
        {"mixed case", u"Com9.dov", u"COM9"},                 {"the printer port", u"LPT1.DOV", u"LPT1"},
        {"the last printer port", u"lpt9", u"LPT9"},          {"the console", u"CON", u"CON"},
        {"another extension", u"aux.txt", u"AUX"},            {"two extensions", u"nul.tar.gz", u"NUL"},
        {"blanks before the extension", u"PRN  .DOV", u"PRN"}, {"a superscript digit", u"COM\u00B9.DOV", u"COM\u00B9"},
        {"the console's input", u"conin$.DOV", u"CONIN$"},    {"the console's output", u"CONOUT$", u"CONOUT$"},
        {"port 0", u"COM0.DOV", u"COM0"},                     {"no port 10", u"COM10.DOV", u""},
        {"printer port 0", u"lpt0.txt", u"LPT0"},
        {"a longer word", u"CONSOLE.DOV", u""},               {"a prefix", u"xCON.DOV", u""},
        {"a suffix before the dot", u"AUX1.DOV", u""},        {"a blank before the name", u" NUL.DOV", u""},
        {"only the prefix", u"LPT.DOV", u""},                 {"an ordinary schedule", u"Plan.DOV", u""},
        {"empty", u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unit_File::TextToUtf8(unit_File::WindowsDeviceName(c.FileName)), unit_File::TextToUtf8(c.Device))
            << c.Why << ": " << unit_File::TextToUtf8(c.FileName);
}

// Returns the reason as text, empty when the name is allowed, and IsScheduleNameAllowed must agree
// with it on every row. The length limit includes the extension: 251 + 4 for .DOV is 255 and fits,
// 252 + 4 is 256 and does not. Plan.COM1 is allowed because the part before its first dot is Plan.
TEST(ScheduleNameFault, SaysWhyANameIsRefused) {
    const struct {
        const char* Why;
        std::u16string Name;
        const char* Says;  // nullptr: allowed
    } cases[] = {
        {"a device", u"COM1", "on Windows COM1 is a device (a serial port), not a file"},
        {"a device in lower case", u"aux", "on Windows AUX is a device (the first serial port)"},
        {"a device with a further extension", u"nul.backup", "on Windows NUL is a device (the null device)"},
        {"the console", u"Con", "CON is a device (the console)"},
        {"a printer port", u"lpt3", "LPT3 is a device (a printer port)"},
        {"a path delimiter", u"a/b", "the name is not allowed (it must not hold \\ / : * ? \" < > |"},
        {"a control character", u"a\tb", "the name holds a control character (U+0009)"},
        {"too long for a file name with .DOV", std::u16string(252, u'x'),
         "the name is 252 characters long; a file name holds at most 255, so a schedule name"},
        {"the longest name", std::u16string(251, u'x'), nullptr},
        {"a device name inside a longer one", u"COM1x", nullptr},
        {"a device name after a dot", u"Plan.COM1", nullptr},
        {"an ordinary name", u"Morning", nullptr},
    };
    for (const auto& c : cases) {
        const std::string fault = unit_File::ScheduleNameFault(c.Name);
        if (!c.Says) {
            EXPECT_EQ(fault, "") << c.Why;
            EXPECT_TRUE(unit_File::IsScheduleNameAllowed(c.Name)) << c.Why;
        } else {
            // Looks for a part of the message, so the advice that follows the reason can be worded
            // freely.
            EXPECT_NE(fault.find(c.Says), std::string::npos) << c.Why << ": " << fault;
            EXPECT_FALSE(unit_File::IsScheduleNameAllowed(c.Name)) << c.Why;
        }
    }
}

// Nothing is opened or created for a refused name: a save says why, a load
// empties the table silently, and a full path of that name is refused too.
TEST_F(ScheduleFiles, DeviceNamesAreRefusedBeforeAnythingIsOpened) {
    for (const std::u16string name : {u"COM1", u"aux", u"Nul.old", u"CON", u"lpt1", u"CONOUT$"}) {
        SCOPED_TRACE(unit_File::TextToUtf8(name));
        try {
            unit_File::WriteEvent(name);
            ADD_FAILURE() << "no exception";
        } catch (const unit_File::EInOutError& e) {
            // The message quotes the name as typed, in its own case, while the device named after
            // it is in capitals.
            EXPECT_NE(std::string(e.what()).find("Cannot save the schedule '" + unit_File::TextToUtf8(name) +
                                                 "': on Windows "),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("Choose another name."), std::string::npos) << e.what();
            EXPECT_NE(e.ErrorCode, 0);
        }
        unit_File::Prg[1] = unit_File::TProgram{u"X", u"", u"", u"", u"", u""};
        unit_File::ReadEvent(name);
        EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{});
        // The check raises the error for a load as well; it is ReadEvent that keeps it from its
        // caller.
        EXPECT_THROW(unit_File::CheckScheduleName(name, "read"), unit_File::EInOutError);
        const std::u16string path = unit_File::App.Path + name + u".DOV";
        EXPECT_THROW(unit_File::ReadPrgFile(path), unit_File::EInOutError);
        EXPECT_THROW(unit_File::WritePrgFile(path), unit_File::EInOutError);
        // Passed without .DOV, to show that the refusal depends on the file name in the path and
        // not on the extension.
        EXPECT_THROW(unit_File::ReadScheduleLines(unit_File::App.Path + name), unit_File::EInOutError);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The earlier file is longer than the new one, 5000 bytes against 1785, so any old bytes left
// behind the new end would show.
TEST_F(ScheduleFiles, SaveReplacesAnEarlierFile) {
    PutFile("Plan.DOV", std::string(5000, 'x'));
    unit_File::WriteEvent(u"Plan");
    EXPECT_EQ(FileBytes("Plan.DOV"), EmptyScheduleFile());
}

TEST_F(ScheduleFiles, SaveIntoAMissingDirectoryNamesFileAndReason) {
    // This folder is not created, and a save must not create it either: it fails and names the
    // complete file path with the system's reason.
    unit_File::App.Path = unit_File::Utf8ToText((dir / "gone").string() + "/");
    try {
        unit_File::WriteEvent(u"Plan");
        FAIL() << "no exception";
    } catch (const unit_File::EInOutError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file " + (dir / "gone").string() + "/Plan.DOV: " + MissingFolderText());
    }
}

// ------------------------------------------------------------- list and name box

class FakeNameBox : public unit_File::TNameBox {
public:
    // Clears the typed text along with the list. That lets the tests below see from Text alone
    // whether SetEvent has cleared the box.
    void Clear() override {
        Items.clear();
        Text.clear();
    }
    void AddItem(const std::u16string& item) override { Items.push_back(item); }
    std::vector<std::u16string> Items;
    std::u16string Text;
};

// Names are cut at their first dot, so Plan.B.DOV is listed as Plan. The file .DOV leaves an empty
// name, which goes into rEvent but not into the box. From there on the positions differ: Plan is
// at index 4 in rEvent and at index 3 in the box, so an index of one must not be used in the
// other.
TEST_F(ScheduleFiles, SetEventListsNamesInTheOrderGiven) {
    FakeNameBox box;
    box.Text = u"typed";
    unit_File::SetEvent(box, {u"Alpha.DOV", u"beta.DOV", u"Gamma.dov", u".DOV", u"Plan.B.DOV"});
    EXPECT_EQ(unit_File::rEvent, (std::vector<std::u16string>{u"Alpha", u"beta", u"Gamma", u"", u"Plan"}));
    EXPECT_EQ(box.Items, (std::vector<std::u16string>{u"Alpha", u"beta", u"Gamma", u"Plan"}));
    EXPECT_EQ(box.Text, u"");
}

// An empty list of files leaves everything as it was, also the text being typed. The first call is
// needed so that there is a list that could be lost.
TEST_F(ScheduleFiles, SetEventWithNoFileChangesNothing) {
    FakeNameBox box;
    unit_File::SetEvent(box, {u"Morning.DOV"});
    box.Text = u"Evening";
    unit_File::SetEvent(box, {});
    EXPECT_EQ(unit_File::rEvent, std::vector<std::u16string>{u"Morning"});
    EXPECT_EQ(box.Items, std::vector<std::u16string>{u"Morning"});
    EXPECT_EQ(box.Text, u"Evening");
}

// The filter gets one key at a time and returns it unchanged, or NUL to drop it. The dot passes,
// so a name such as Plan.B can be typed.
TEST(NameKeyFilter, RefusesTheNineCharacters) {
    for (const char16_t c : std::u16string_view(u"\\/:*?\"<>|"))
        EXPECT_EQ(unit_File::cmb_FileKeyPress(c), u'\0') << "U+" << std::hex << int(c);
    for (const char16_t c : std::u16string_view(u".aZ0 -_\u00E9"))
        EXPECT_EQ(unit_File::cmb_FileKeyPress(c), c) << "U+" << std::hex << int(c);
    // Applies the filter as a text box would: a returned NUL adds nothing, so a:b?c becomes abc.
    std::u16string typed;
    for (const char16_t c : std::u16string_view(u"a:b?c"))
        if (const char16_t kept = unit_File::cmb_FileKeyPress(c)) typed += kept;
    EXPECT_EQ(typed, u"abc");
}

}  // namespace
