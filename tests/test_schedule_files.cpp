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

std::string EmptyScheduleFile() {
    std::string s;
    for (int i = 0; i < 255; ++i) s += ",,,,,\r\n";
    return s;
}

class ScheduleFiles : public FreshState {
protected:
    // Every entry typed, so that an entry left unread shows.
    void FillTable() {
        for (int i = 1; i <= PrgMax; ++i) Prg[i] = TProgram{u"X", u"999", u"99", u"99", u"99", u"99"};
    }
    void PutData(const std::string& fixture, const std::string& as) { PutFile(as, DataFile(fixture)); }
};

TEST_F(ScheduleFiles, EmptyScheduleIs255LinesOfFiveCommas) {
    WriteEvent(u"a");
    const std::string bytes = FileBytes("a.DOV");
    EXPECT_EQ(bytes.size(), 1785u);
    EXPECT_EQ(bytes, EmptyScheduleFile());
}

// The largest schedule the window saves: 255 timed entries, 5100 bytes (the
// size the README and the refusal of a file over 4 MB give).
TEST_F(ScheduleFiles, AFullScheduleIs5100Bytes) {
    for (int i = 1; i <= PrgMax; ++i) SetPrgType(i, i % 2 ? u"PC" : u"CO");
    RenumberPrg();
    for (int i = 1; i <= PrgMax; ++i) {
        SetPrgTime(i, TPrgTimeField::HH, u"23");
        SetPrgTime(i, TPrgTimeField::MM, u"59");
        SetPrgTime(i, TPrgTimeField::SS, u"59");
        SetPrgTime(i, TPrgTimeField::ms, u"99");
    }
    WriteEvent(u"Full");
    EXPECT_EQ(FileBytes("Full.DOV").size(), 5100u);
}

TEST_F(ScheduleFiles, LinesHoldTheSixFieldsInOrder) {
    Prg[1] = TProgram{u"PC", u"001", u"08", u"30", u"15", u"50"};
    Prg[2] = TProgram{u"SPC", u"002", u"", u"", u"", u""};
    Prg[255] = TProgram{u"CO", u"001", u"23", u"59", u"59", u"99"};
    WriteEvent(u"Morning");
    std::string expected = "PC,001,08,30,15,50\r\nSPC,002,,,,\r\n";
    for (int i = 3; i <= 254; ++i) expected += ",,,,,\r\n";
    expected += "CO,001,23,59,59,99\r\n";
    EXPECT_EQ(FileBytes("Morning.DOV"), expected);
}

TEST_F(ScheduleFiles, SaveAndLoadGiveBackEveryField) {
    // Random tables of what the editors produce, then renumbered as the grid keeps them.
    std::mt19937 random(12345);
    const std::u16string types[] = {u"", u"PC", u"SPC", u"CO"};
    for (int round = 0; round < 8; ++round) {
        ClearPrg();
        for (int i = 1; i <= PrgMax; ++i) {
            const std::u16string& type = types[random() % 4];
            SetPrgType(i, type);
            if (type == u"PC" || type == u"CO") {
                SetPrgTime(i, TPrgTimeField::HH, FormatNum(static_cast<int32_t>(random() % 24), 2));
                SetPrgTime(i, TPrgTimeField::MM, FormatNum(static_cast<int32_t>(random() % 60), 2));
                SetPrgTime(i, TPrgTimeField::SS, FormatNum(static_cast<int32_t>(random() % 60), 2));
                SetPrgTime(i, TPrgTimeField::ms, FormatNum(static_cast<int32_t>(random() % 100), 2));
            }
        }
        TProgram saved[PrgMax + 1];
        std::copy(std::begin(Prg), std::end(Prg), std::begin(saved));
        WriteEvent(u"round");
        const std::string bytes = FileBytes("round.DOV");
        FillTable();
        ReadEvent(u"round");
        for (int i = 1; i <= PrgMax; ++i) ASSERT_EQ(Prg[i], saved[i]) << "round " << round << ", entry " << i;
        WriteEvent(u"again");
        ASSERT_EQ(FileBytes("again.DOV"), bytes) << "round " << round;
    }
}

TEST_F(ScheduleFiles, AnyByteSurvivesLoadAndSave) {
    PutData("odd_bytes.DOV", "odd.DOV");
    ReadEvent(u"odd");
    EXPECT_EQ(Prg[3].PCType, u"pc");
    EXPECT_EQ(Prg[3].ms, u"4,5,6");
    WriteEvent(u"odd2");
    EXPECT_EQ(FileBytes("odd2.DOV"), DataFile("odd_bytes.DOV"));
}

TEST(ScheduleLine, SplittingRule) {
    struct {
        const char* what;
        std::u16string line;
        TProgram expected;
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
        const TProgram got = PrgEntryFromLine(c.line);
        EXPECT_EQ(got, c.expected) << c.what << ": '" << TextToUtf8(c.line) << "' gave ms '" << TextToUtf8(got.ms)
                                   << "', HH '" << TextToUtf8(got.HH) << "'";
    }
    EXPECT_EQ(PrgEntryLine(TProgram{u"SPC", u"002", u"", u"", u"", u""}), u"SPC,002,,,,");
}

TEST_F(ScheduleFiles, ShortFileEmptiesTheRest) {
    PutData("three_lines.DOV", "three.DOV");
    FillTable();
    ReadEvent(u"three");
    EXPECT_EQ(Prg[1], (TProgram{u"PC", u"001", u"08", u"30", u"15", u"50"}));
    EXPECT_EQ(Prg[2], (TProgram{u"SPC", u"001", u"", u"", u"", u""}));
    EXPECT_EQ(Prg[3], (TProgram{u"CO", u"001", u"23", u"59", u"59", u"99"}));
    for (int i = 4; i <= PrgMax; ++i) ASSERT_EQ(Prg[i], TProgram{}) << "entry " << i;
}

TEST_F(ScheduleFiles, LinesPast255AreIgnored) {
    PutData("lines_300.DOV", "long.DOV");
    ReadEvent(u"long");
    EXPECT_EQ(Prg[1].ms, u"01");
    EXPECT_EQ(Prg[255], (TProgram{u"PC", u"255", u"00", u"00", u"00", u"55"}));
}

TEST_F(ScheduleFiles, LineEndsLfOrCrLf) {
    PutData("line_ends.DOV", "ends.DOV");
    ReadEvent(u"ends");
    EXPECT_EQ(Prg[1], (TProgram{u"PC", u"001", u"08", u"30", u"15", u"50"})) << "LF alone";
    EXPECT_EQ(Prg[2], (TProgram{u"PC", u"002", u"08", u"30", u"15", u"50"})) << "CR LF";
    EXPECT_EQ(Prg[3].ms, u"04\r") << "only the CR right before the LF goes";
    EXPECT_EQ(Prg[4].HH, u"\r") << "a CR inside a line is kept";
    EXPECT_EQ(Prg[5], (TProgram{u"PC", u"003", u"12", u"00", u"00", u"00"})) << "last line without a line end";
    EXPECT_EQ(Prg[6], TProgram{});
}

TEST_F(ScheduleFiles, AByteOrderMarkBeforeTheFirstLineIsSkippedAndWrittenOnlyForTheField) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        TProgram First;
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
        ReadEvent(u"Bom");
        EXPECT_EQ(Prg[1], c.First);
        WriteEvent(u"Bom");
        // Saved again as it was read: without the mark, a field's bytes kept;
        // a field that begins with the mark's bytes gets one before it, so
        // that loading skips that one and the field comes back whole.
        const std::string saved = FileBytes("Bom.DOV");
        const std::string expected = c.KeepsMark ? c.Bytes : c.Bytes.substr(3);
        EXPECT_EQ(saved.substr(0, expected.size()), expected);
        ReadEvent(u"Bom");
        EXPECT_EQ(Prg[1], c.First) << "entry 1 changed on saving and loading again";
    }
}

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
    PutFile("Plan.B.DOV", EmptyScheduleFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillTable();
        EXPECT_NO_THROW(ReadEvent(c.name)) << c.what;
        // The first entry left filled says it; the next row still runs.
        const auto filled = std::find_if(&Prg[1], &Prg[PrgMax] + 1, [](const TProgram& p) { return p != TProgram{}; });
        EXPECT_EQ(filled, &Prg[PrgMax] + 1) << c.what << ", entry " << filled - &Prg[0];
    }
}

TEST_F(ScheduleFiles, ReadPrgFileLetsTheErrorPass) {
    FillTable();
    try {
        ReadPrgFile(App.Path + u"missing.DOV");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(TextToUtf8(App.Path) + "missing.DOV"), std::string::npos) << message;
        EXPECT_NE(message.find(MissingFileText()), std::string::npos) << message;
    }
    EXPECT_EQ(Prg[1], TProgram{}) << "a failed load leaves an empty table";
}

TEST_F(ScheduleFiles, PathWithANulNamesNoFile) {
    // Cut at the NUL, the path would name the file "a" beside the one meant.
    const std::u16string path = App.Path + std::u16string(u"a\0b.DOV", 7);
    EXPECT_THROW(WritePrgFile(path), EInOutError);
    EXPECT_THROW(ReadPrgFile(path), EInOutError);
    SetSendLogPath(path);
    EXPECT_THROW(WriteSendLog(u"line"), EInOutError);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(ScheduleFiles, NameWithADotKeepsItWhole) {
    WriteEvent(u"Plan.B");
    EXPECT_EQ(FileBytes("Plan.B.DOV"), EmptyScheduleFile());
}

// ------------------------------------------------------------- refused names

TEST_F(ScheduleFiles, RefusedNamesStayInsideTheProgramDirectory) {
    std::filesystem::create_directory(dir / "inner");
    App.Path = Utf8ToText((dir / "inner").string() + "/");
    // A schedule beside the program directory that a name with ".." would reach.
    PutFile("outside.DOV", DataFile("three_lines.DOV"));
    const std::u16string names[] = {u"../outside", u"..\\outside", u"a/b", u"c:x", u"*", u"a?", u"\"q\"",
                                    u"<x>", u"x|y", std::u16string(u"ok\0../outside", 14)};
    for (const auto& name : names) {
        const std::string shown = TextToUtf8(name);
        try {
            WriteEvent(name);
            ADD_FAILURE() << "'" << shown << "': no exception";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("the name is not allowed"), std::string::npos) << e.what();
            EXPECT_NE(e.ErrorCode, 0) << shown;
        }
        Prg[1] = TProgram{u"X", u"", u"", u"", u"", u""};
        ReadEvent(name);
        EXPECT_EQ(Prg[1], TProgram{}) << "'" << shown << "' loaded";
    }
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
        {"no port 0", u"COM0.DOV", u""},                      {"no port 10", u"COM10.DOV", u""},
        {"a longer word", u"CONSOLE.DOV", u""},               {"a prefix", u"xCON.DOV", u""},
        {"a suffix before the dot", u"AUX1.DOV", u""},        {"a blank before the name", u" NUL.DOV", u""},
        {"only the prefix", u"LPT.DOV", u""},                 {"an ordinary schedule", u"Plan.DOV", u""},
        {"empty", u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToUtf8(WindowsDeviceName(c.FileName)), TextToUtf8(c.Device))
            << c.Why << ": " << TextToUtf8(c.FileName);
}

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
        const std::string fault = ScheduleNameFault(c.Name);
        if (!c.Says) {
            EXPECT_EQ(fault, "") << c.Why;
            EXPECT_TRUE(IsScheduleNameAllowed(c.Name)) << c.Why;
        } else {
            EXPECT_NE(fault.find(c.Says), std::string::npos) << c.Why << ": " << fault;
            EXPECT_FALSE(IsScheduleNameAllowed(c.Name)) << c.Why;
        }
    }
}

// Nothing is opened or created for a refused name: a save says why, a load
// empties the table silently, and a full path of that name is refused too.
TEST_F(ScheduleFiles, DeviceNamesAreRefusedBeforeAnythingIsOpened) {
    for (const std::u16string name : {u"COM1", u"aux", u"Nul.old", u"CON", u"lpt1", u"CONOUT$"}) {
        SCOPED_TRACE(TextToUtf8(name));
        try {
            WriteEvent(name);
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot save the schedule '" + TextToUtf8(name) + "': on Windows "),
                      std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Choose another name."), std::string::npos) << e.what();
            EXPECT_NE(e.ErrorCode, 0);
        }
        Prg[1] = TProgram{u"X", u"", u"", u"", u"", u""};
        ReadEvent(name);
        EXPECT_EQ(Prg[1], TProgram{});
        EXPECT_THROW(CheckScheduleName(name, "read"), EInOutError);
        const std::u16string path = App.Path + name + u".DOV";
        EXPECT_THROW(ReadPrgFile(path), EInOutError);
        EXPECT_THROW(WritePrgFile(path), EInOutError);
        EXPECT_THROW(ReadScheduleLines(App.Path + name), EInOutError);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(ScheduleFiles, SaveReplacesAnEarlierFile) {
    PutFile("Plan.DOV", std::string(5000, 'x'));
    WriteEvent(u"Plan");
    EXPECT_EQ(FileBytes("Plan.DOV"), EmptyScheduleFile());
}

TEST_F(ScheduleFiles, SaveIntoAMissingDirectoryNamesFileAndReason) {
    App.Path = Utf8ToText((dir / "gone").string() + "/");
    try {
        WriteEvent(u"Plan");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file " + (dir / "gone").string() + "/Plan.DOV: " + MissingFolderText());
    }
}

// ------------------------------------------------------------- list and name box

class FakeNameBox : public TNameBox {
public:
    void Clear() override {
        Items.clear();
        Text.clear();
    }
    void AddItem(const std::u16string& item) override { Items.push_back(item); }
    std::vector<std::u16string> Items;
    std::u16string Text;
};

TEST_F(ScheduleFiles, SetEventListsNamesInTheOrderGiven) {
    FakeNameBox box;
    box.Text = u"typed";
    SetEvent(box, {u"Alpha.DOV", u"beta.DOV", u"Gamma.dov", u".DOV", u"Plan.B.DOV"});
    EXPECT_EQ(rEvent, (std::vector<std::u16string>{u"Alpha", u"beta", u"Gamma", u"", u"Plan"}));
    EXPECT_EQ(box.Items, (std::vector<std::u16string>{u"Alpha", u"beta", u"Gamma", u"Plan"}));
    EXPECT_EQ(box.Text, u"");
}

TEST_F(ScheduleFiles, SetEventWithNoFileChangesNothing) {
    FakeNameBox box;
    SetEvent(box, {u"Morning.DOV"});
    box.Text = u"Evening";
    SetEvent(box, {});
    EXPECT_EQ(rEvent, std::vector<std::u16string>{u"Morning"});
    EXPECT_EQ(box.Items, std::vector<std::u16string>{u"Morning"});
    EXPECT_EQ(box.Text, u"Evening");
}

TEST(NameKeyFilter, RefusesTheNineCharacters) {
    for (const char16_t c : std::u16string_view(u"\\/:*?\"<>|"))
        EXPECT_EQ(cmb_FileKeyPress(c), u'\0') << "U+" << std::hex << int(c);
    for (const char16_t c : std::u16string_view(u".aZ0 -_\u00E9"))
        EXPECT_EQ(cmb_FileKeyPress(c), c) << "U+" << std::hex << int(c);
    std::u16string typed;
    for (const char16_t c : std::u16string_view(u"a:b?c"))
        if (const char16_t kept = cmb_FileKeyPress(c)) typed += kept;
    EXPECT_EQ(typed, u"abc");
}

}  // namespace
