// The schedule table's edit rules: type change with its side effects, time
// change, insertion, deletion, clearing and the per-type renumbering.
#include <span>
#include <sstream>

#include "fixture.h"

namespace {

// The table written compactly: "n:TYPE/NUM/HH/MM/SS/ms" for every entry that is not empty.
std::string Dump() {
    std::ostringstream out;
    for (int i = 1; i <= PrgMax; ++i) {
        const TProgram& e = Prg[i];
        if (e == TProgram{}) continue;
        out << i << ":" << TextToUtf8(e.PCType) << "/" << TextToUtf8(e.PCNum) << "/" << TextToUtf8(e.HH) << "/"
            << TextToUtf8(e.MM) << "/" << TextToUtf8(e.SS) << "/" << TextToUtf8(e.ms) << " ";
    }
    return out.str();
}

class ScheduleTable : public FreshState {};

TEST_F(ScheduleTable, TypeChanges) {
    struct {
        const char* what;
        void (*edit)();
        std::string expected;
    } cases[] = {
        {"PC gets the zero time and the first number",
         [] { SetPrgType(3, u"PC"); }, "3:PC/001/00/00/00/00 "},
        {"the three series are independent",
         [] {
             SetPrgType(1, u"PC");
             SetPrgType(2, u"SPC");
             SetPrgType(3, u"CO");
             SetPrgType(4, u"PC");
         },
         "1:PC/001/00/00/00/00 2:SPC/001//// 3:CO/001/00/00/00/00 4:PC/002/00/00/00/00 "},
        {"PC to CO resets the time and moves the entry to the CO series",
         [] {
             SetPrgType(1, u"PC");
             SetPrgType(2, u"PC");
             SetPrgTime(2, TPrgTimeField::HH, u"08");
             SetPrgType(3, u"CO");
             SetPrgType(2, u"CO");
         },
         "1:PC/001/00/00/00/00 2:CO/001/00/00/00/00 3:CO/002/00/00/00/00 "},
        {"PC to PC again starts over at midnight",
         [] {
             SetPrgType(1, u"PC");
             SetPrgTime(1, TPrgTimeField::SS, u"42");
             SetPrgType(1, u"PC");
         },
         "1:PC/001/00/00/00/00 "},
        {"PC to SPC empties the time and numbers it among the SPC entries",
         [] {
             SetPrgType(1, u"SPC");
             SetPrgType(2, u"PC");
             SetPrgTime(2, TPrgTimeField::MM, u"30");
             SetPrgType(2, u"SPC");
         },
         "1:SPC/001//// 2:SPC/002//// "},
        {"the empty type empties the entry and the later ones move up",
         [] {
             SetPrgType(1, u"PC");
             SetPrgType(2, u"PC");
             SetPrgType(3, u"PC");
             SetPrgType(1, u"");
         },
         "2:PC/001/00/00/00/00 3:PC/002/00/00/00/00 "},
        {"setting a time changes no number",
         [] {
             SetPrgType(1, u"PC");
             Prg[1].PCNum = u"077";
             SetPrgTime(1, TPrgTimeField::ms, u"99");
         },
         "1:PC/077/00/00/00/99 "},
    };
    for (const auto& c : cases) {
        ClearPrg();
        c.edit();
        EXPECT_EQ(Dump(), c.expected) << c.what;
    }
}

TEST_F(ScheduleTable, SetPrgTimeSetsOneFieldWhateverTheType) {
    SetPrgTime(7, TPrgTimeField::HH, u"01");
    SetPrgTime(7, TPrgTimeField::MM, u"02");
    SetPrgTime(7, TPrgTimeField::SS, u"03");
    SetPrgTime(7, TPrgTimeField::ms, u"04");
    EXPECT_EQ(Dump(), "7://01/02/03/04 ");
}

TEST_F(ScheduleTable, RenumberingLeavesUnknownTypesAlone) {
    Prg[1] = TProgram{u"pc", u"009", u"08", u"00", u"00", u"00"};
    Prg[2] = TProgram{u"PC", u"", u"08", u"00", u"00", u"00"};
    Prg[3] = TProgram{u"PC", u"", u"", u"", u"", u""};
    RenumberPrg();
    EXPECT_EQ(Dump(), "1:pc/009/08/00/00/00 2:PC/001/08/00/00/00 3:PC/002//// ");
}

TEST_F(ScheduleTable, RenumberingARunCountsFromItsFirstEntry) {
    Prg[1] = TProgram{u"SPC", u"001"};
    Prg[2] = TProgram{u"SPC", u"007"};
    Prg[3] = TProgram{u"CO", u"", u"00", u"00", u"00", u"00"};
    Prg[4] = TProgram{u"SPC", u""};
    RenumberPrg(std::span<TProgram>(Prg + 2, 2));
    EXPECT_EQ(Dump(), "1:SPC/001//// 2:SPC/001//// 3:CO/001/00/00/00/00 4:SPC///// ")
        << "entries 2 and 3 only, counted as if entry 2 were the first";
}

// The type texts are compared exactly; codes and rows are found both ways.
TEST(PrgTypes, LookupsByNameAndFrameCode) {
    const struct {
        const char16_t* text;
        const char* expected;  // the row's name, nullptr for none
    } names[] = {{u"PC", "PC"}, {u"SPC", "SPC"}, {u"CO", "CO"}, {u"", nullptr}, {u"pc", nullptr},
                 {u"Spc", nullptr}, {u"SPC ", nullptr}, {u"SP", nullptr}, {u"PCX", nullptr}};
    for (const auto& c : names) {
        const TPrgType* row = FindPrgType(c.text);
        EXPECT_EQ(row ? std::string(row->Name) : "none", c.expected ? c.expected : "none")
            << "type '" << TextToUtf8(c.text) << "'";
    }
    for (uint32_t code = 0; code < 16; ++code) {
        const TPrgType* row = FindPrgTypeByCode(code);
        EXPECT_EQ(row != nullptr, code >= 1 && code <= 3) << "code " << code;
        if (row) EXPECT_EQ(FindPrgType(Utf8ToText(row->Name)), row) << "code " << code;
    }
    for (int i = 0; i < PrgTypeCount; ++i) EXPECT_EQ(PrgTypes[i].Index, i) << PrgTypes[i].Name;
    EXPECT_FALSE(FindPrgType(u"SPC")->Timed);
    EXPECT_TRUE(FindPrgType(u"PC")->Timed && FindPrgType(u"CO")->Timed);
}

TEST_F(ScheduleTable, InsertAndDelete) {
    struct {
        const char* what;
        void (*edit)();
        std::string expected;
    } cases[] = {
        {"insert moves the rest down and renumbers",
         [] {
             SetPrgType(1, u"PC");
             SetPrgType(2, u"SPC");
             InsPrg(1);
         },
         "2:PC/001/00/00/00/00 3:SPC/001//// "},
        {"deleting the third PC makes the later PC entries one lower, other series unchanged",
         [] {
             for (int i = 1; i <= 5; ++i) SetPrgType(i, u"PC");
             SetPrgType(6, u"CO");
             SetPrgType(7, u"SPC");
             DelPrg(3);
         },
         "1:PC/001/00/00/00/00 2:PC/002/00/00/00/00 3:PC/003/00/00/00/00 4:PC/004/00/00/00/00 "
         "5:CO/001/00/00/00/00 6:SPC/001//// "},
        {"inserting or deleting an empty entry changes no number",
         [] {
             SetPrgType(2, u"CO");
             SetPrgType(3, u"PC");
             SetPrgType(9, u"CO");
             InsPrg(5);
             DelPrg(6);
         },
         "2:CO/001/00/00/00/00 3:PC/001/00/00/00/00 9:CO/002/00/00/00/00 "},
        {"insert at 255 only empties entry 255",
         [] {
             SetPrgType(254, u"PC");
             SetPrgType(255, u"PC");
             InsPrg(255);
         },
         "254:PC/001/00/00/00/00 "},
        {"delete at 255 only empties entry 255",
         [] {
             SetPrgType(254, u"SPC");
             SetPrgType(255, u"SPC");
             DelPrg(255);
         },
         "254:SPC/001//// "},
        {"delete at 1 moves everything up",
         [] {
             SetPrgType(1, u"CO");
             SetPrgType(255, u"CO");
             DelPrg(1);
         },
         "254:CO/001/00/00/00/00 "},
    };
    for (const auto& c : cases) {
        ClearPrg();
        c.edit();
        EXPECT_EQ(Dump(), c.expected) << c.what;
    }
}

TEST_F(ScheduleTable, InsertIntoAFullTableLosesTheLastEntry) {
    for (int i = 1; i <= PrgMax; ++i) SetPrgType(i, i % 2 ? u"PC" : u"CO");
    Prg[255].HH = u"23";  // marks the entry that falls off
    InsPrg(1);
    EXPECT_EQ(Prg[1], TProgram{});
    EXPECT_EQ(Prg[2].PCType, u"PC");
    EXPECT_EQ(Prg[2].PCNum, u"001");
    EXPECT_EQ(Prg[255].PCType, u"CO");
    EXPECT_EQ(Prg[255].HH, u"00");
    EXPECT_EQ(Prg[255].PCNum, u"127");
}

TEST_F(ScheduleTable, ClearEmptiesEveryEntryWithoutRenumbering) {
    for (int i = 1; i <= PrgMax; ++i) SetPrgType(i, u"SPC");
    EXPECT_EQ(Prg[255].PCNum, u"255");
    ClearPrg();
    EXPECT_EQ(Dump(), "");
}

TEST_F(ScheduleTable, EntryNumbersOutsideTheTableAreRefused) {
    for (const int n : {0, -1, 256}) {
        EXPECT_THROW(SetPrgType(n, u"PC"), std::out_of_range) << n;
        EXPECT_THROW(SetPrgTime(n, TPrgTimeField::HH, u"01"), std::out_of_range) << n;
        EXPECT_THROW(InsPrg(n), std::out_of_range) << n;
        EXPECT_THROW(DelPrg(n), std::out_of_range) << n;
    }
    EXPECT_EQ(Dump(), "");
}

}  // namespace
