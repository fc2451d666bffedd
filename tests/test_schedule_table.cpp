// The schedule table's edit rules: type change with its side effects, time
// change, insertion, deletion, clearing and the per-type renumbering.
#include <span>
#include <sstream>

#include "fixture.h"

namespace {

// The table written compactly: "n:TYPE/NUM/HH/MM/SS/ms" for every entry that is not empty.
std::string Dump() {
    std::ostringstream out;
    for (int i = 1; i <= unit_File::PrgMax; ++i) {
        const unit_File::TProgram& e = unit_File::Prg[i];
        if (e == unit_File::TProgram{}) continue;
        out << i << ":" << unit_File::TextToUtf8(e.PCType) << "/" << unit_File::TextToUtf8(e.PCNum) << "/"
            << unit_File::TextToUtf8(e.HH) << "/" << unit_File::TextToUtf8(e.MM) << "/" << unit_File::TextToUtf8(e.SS)
            << "/" << unit_File::TextToUtf8(e.ms) << " ";
    }
    // Each printed entry ends in a space, so the expected texts end in one too, and an empty table
    // gives "".
    return out.str();
}

class ScheduleTable : public FreshState {};

TEST_F(ScheduleTable, TypeChanges) {
    struct {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so an edit can reach
        // nothing but the global table.
        void (*edit)();
        std::string expected;
    } cases[] = {
        {"PC gets the zero time and the first number",
         [] { unit_File::SetPrgType(3, u"PC"); }, "3:PC/001/00/00/00/00 "},
        {"the three series are independent",
         [] {
             // An entry's number is its place among the entries of its own type, counted from the
             // top: entry 4 is the fourth entry but the second PC, hence 002.
             unit_File::SetPrgType(1, u"PC");
             unit_File::SetPrgType(2, u"SPC");
             unit_File::SetPrgType(3, u"CO");
             unit_File::SetPrgType(4, u"PC");
         },
         "1:PC/001/00/00/00/00 2:SPC/001//// 3:CO/001/00/00/00/00 4:PC/002/00/00/00/00 "},
        {"PC to CO resets the time and moves the entry to the CO series",
         [] {
             // Entry 3 is the first CO and holds 001 until entry 2, above it, becomes CO as well.
             // Entry 2 then takes 001 and pushes entry 3 to 002, while its hour 08 goes back to
             // 00.
             unit_File::SetPrgType(1, u"PC");
             unit_File::SetPrgType(2, u"PC");
             unit_File::SetPrgTime(2, unit_File::TPrgTimeField::HH, u"08");
             unit_File::SetPrgType(3, u"CO");
             unit_File::SetPrgType(2, u"CO");
         },
         "1:PC/001/00/00/00/00 2:CO/001/00/00/00/00 3:CO/002/00/00/00/00 "},
        {"PC to PC again starts over at midnight",
         [] {
             // Setting the type an entry already has is not a no-op: the 42 seconds are lost.
             unit_File::SetPrgType(1, u"PC");
             unit_File::SetPrgTime(1, unit_File::TPrgTimeField::SS, u"42");
             unit_File::SetPrgType(1, u"PC");
         },
         "1:PC/001/00/00/00/00 "},
        {"PC to SPC empties the time and numbers it among the SPC entries",
         [] {
             // The four slashes after the number are the four time fields left empty, not "00";
             // the 30 minutes set while the entry was PC are gone.
             unit_File::SetPrgType(1, u"SPC");
             unit_File::SetPrgType(2, u"PC");
             unit_File::SetPrgTime(2, unit_File::TPrgTimeField::MM, u"30");
             unit_File::SetPrgType(2, u"SPC");
         },
         "1:SPC/001//// 2:SPC/002//// "},
        {"the empty type empties the entry and the later ones move up",
         [] {
             // Only the numbers move up, not the entries: position 1 stays as a gap, and entries 2
             // and 3 go from 002 and 003 to 001 and 002.
             unit_File::SetPrgType(1, u"PC");
             unit_File::SetPrgType(2, u"PC");
             unit_File::SetPrgType(3, u"PC");
             unit_File::SetPrgType(1, u"");
         },
         "2:PC/001/00/00/00/00 3:PC/002/00/00/00/00 "},
        {"setting a time changes no number",
         [] {
             unit_File::SetPrgType(1, u"PC");
             // Written straight into the table, since no renumbering would give this number. If
             // setting a time renumbered, 077 would come back as 001.
             unit_File::Prg[1].PCNum = u"077";
             unit_File::SetPrgTime(1, unit_File::TPrgTimeField::ms, u"99");
         },
         "1:PC/077/00/00/00/99 "},
    };
    for (const auto& c : cases) {
        // All cases run within one fixture, so each must empty the table first or it would see the
        // entries of the case before.
        unit_File::ClearPrg();
        c.edit();
        EXPECT_EQ(Dump(), c.expected) << c.what;
    }
}

TEST_F(ScheduleTable, SetPrgTimeSetsOneFieldWhateverTheType) {
    // Entry 7 has no type, and the edit neither requires one nor adds one. The four values differ
    // so that a mix-up of fields would show.
    unit_File::SetPrgTime(7, unit_File::TPrgTimeField::HH, u"01");
    unit_File::SetPrgTime(7, unit_File::TPrgTimeField::MM, u"02");
    unit_File::SetPrgTime(7, unit_File::TPrgTimeField::SS, u"03");
    unit_File::SetPrgTime(7, unit_File::TPrgTimeField::ms, u"04");
    EXPECT_EQ(Dump(), "7://01/02/03/04 ");
}

TEST_F(ScheduleTable, RenumberingLeavesUnknownTypesAlone) {
    // Lower-case "pc" is no known type: it keeps its 009 and is not counted, so the next entry is
    // PC 001.
    unit_File::Prg[1] = unit_File::TProgram{u"pc", u"009", u"08", u"00", u"00", u"00"};
    unit_File::Prg[2] = unit_File::TProgram{u"PC", u"", u"08", u"00", u"00", u"00"};
    // A PC entry without a time still counts in its series, and renumbering does not fill in the
    // time.
    unit_File::Prg[3] = unit_File::TProgram{u"PC", u"", u"", u"", u"", u""};
    unit_File::RenumberPrg();
    EXPECT_EQ(Dump(), "1:pc/009/08/00/00/00 2:PC/001/08/00/00/00 3:PC/002//// ");
}

TEST_F(ScheduleTable, RenumberingARunCountsFromItsFirstEntry) {
    unit_File::Prg[1] = unit_File::TProgram{u"SPC", u"001", u"", u"", u"", u""};
    unit_File::Prg[2] = unit_File::TProgram{u"SPC", u"007", u"", u"", u"", u""};
    unit_File::Prg[3] = unit_File::TProgram{u"CO", u"", u"00", u"00", u"00", u"00"};
    unit_File::Prg[4] = unit_File::TProgram{u"SPC", u"", u"", u"", u"", u""};
    // The run covers entries 2 and 3. Counting starts afresh there, so entry 2 turns from 007 into
    // 001 although entry 1 is already an SPC, and entry 4 keeps its empty number.
    unit_File::RenumberPrg(std::span<unit_File::TProgram>(unit_File::Prg + 2, 2));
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
        const unit_File::TPrgType* row = unit_File::FindPrgType(c.text);
        EXPECT_EQ(row ? std::string(row->Name) : "none", c.expected ? c.expected : "none")
            << "type '" << unit_File::TextToUtf8(c.text) << "'";
    }
    for (uint32_t code = 0; code < 16; ++code) {
        const unit_File::TPrgType* row = unit_File::FindPrgTypeByCode(code);
        EXPECT_EQ(row != nullptr, code >= 1 && code <= 3) << "code " << code;
        if (row) {
            // This compares pointers: both lookups must lead to the same row of the table, not
            // merely to equal ones.
            EXPECT_EQ(unit_File::FindPrgType(unit_File::Utf8ToText(row->Name)), row) << "code " << code;
        }
    }
    // A row's Index must equal its position in the array, so reordering the rows means changing
    // Index with them.
    for (int i = 0; i < unit_File::PrgTypeCount; ++i)
        EXPECT_EQ(unit_File::PrgTypes[i].Index, i) << unit_File::PrgTypes[i].Name;
    EXPECT_FALSE(unit_File::FindPrgType(u"SPC")->Timed);
    EXPECT_TRUE(unit_File::FindPrgType(u"PC")->Timed && unit_File::FindPrgType(u"CO")->Timed);
}

TEST_F(ScheduleTable, InsertAndDelete) {
    struct {
        const char* what;
        void (*edit)();
        std::string expected;
    } cases[] = {
        {"insert moves the rest down and renumbers",
         [] {
             // Entry 1 is left empty, which is why the dump starts at 2.
             unit_File::SetPrgType(1, u"PC");
             unit_File::SetPrgType(2, u"SPC");
             unit_File::InsPrg(1);
         },
         "2:PC/001/00/00/00/00 3:SPC/001//// "},
        {"deleting the third PC makes the later PC entries one lower, other series unchanged",
         [] {
             // The old entries 4 and 5 become 3 and 4 and take 003 and 004. The CO and SPC entries
             // move up one position but stay 001.
             for (int i = 1; i <= 5; ++i) unit_File::SetPrgType(i, u"PC");
             unit_File::SetPrgType(6, u"CO");
             unit_File::SetPrgType(7, u"SPC");
             unit_File::DelPrg(3);
         },
         "1:PC/001/00/00/00/00 2:PC/002/00/00/00/00 3:PC/003/00/00/00/00 4:PC/004/00/00/00/00 "
         "5:CO/001/00/00/00/00 6:SPC/001//// "},
        {"inserting or deleting an empty entry changes no number",
         [] {
             // The insertion moves the CO from 9 to 10, and the deletion brings it back to 9.
             unit_File::SetPrgType(2, u"CO");
             unit_File::SetPrgType(3, u"PC");
             unit_File::SetPrgType(9, u"CO");
             unit_File::InsPrg(5);
             unit_File::DelPrg(6);
         },
         "2:CO/001/00/00/00/00 3:PC/001/00/00/00/00 9:CO/002/00/00/00/00 "},
        {"insert at 255 only empties entry 255",
         [] {
             unit_File::SetPrgType(254, u"PC");
             unit_File::SetPrgType(255, u"PC");
             unit_File::InsPrg(255);
         },
         "254:PC/001/00/00/00/00 "},
        {"delete at 255 only empties entry 255",
         [] {
             unit_File::SetPrgType(254, u"SPC");
             unit_File::SetPrgType(255, u"SPC");
             unit_File::DelPrg(255);
         },
         "254:SPC/001//// "},
        {"delete at 1 moves everything up",
         [] {
             // The empty entries between move along: the CO at 255 lands at 254 and, now the only
             // one, drops from 002 to 001.
             unit_File::SetPrgType(1, u"CO");
             unit_File::SetPrgType(255, u"CO");
             unit_File::DelPrg(1);
         },
         "254:CO/001/00/00/00/00 "},
    };
    for (const auto& c : cases) {
        unit_File::ClearPrg();
        c.edit();
        EXPECT_EQ(Dump(), c.expected) << c.what;
    }
}

TEST_F(ScheduleTable, InsertIntoAFullTableLosesTheLastEntry) {
    // Odd entries are PC and even ones CO, giving 128 PC and 127 CO, with a PC at 255.
    for (int i = 1; i <= unit_File::PrgMax; ++i) unit_File::SetPrgType(i, i % 2 ? u"PC" : u"CO");
    unit_File::Prg[255].HH = u"23";  // marks the entry that falls off
    unit_File::InsPrg(1);
    EXPECT_EQ(unit_File::Prg[1], unit_File::TProgram{});
    EXPECT_EQ(unit_File::Prg[2].PCType, u"PC");
    EXPECT_EQ(unit_File::Prg[2].PCNum, u"001");
    EXPECT_EQ(unit_File::Prg[255].PCType, u"CO");
    // The old entry 254 has moved here: a CO with hour 00, not the marked 23, and still number 127
    // because no CO was lost.
    EXPECT_EQ(unit_File::Prg[255].HH, u"00");
    EXPECT_EQ(unit_File::Prg[255].PCNum, u"127");
}

TEST_F(ScheduleTable, ClearEmptiesEveryEntryWithoutRenumbering) {
    for (int i = 1; i <= unit_File::PrgMax; ++i) unit_File::SetPrgType(i, u"SPC");
    EXPECT_EQ(unit_File::Prg[255].PCNum, u"255");
    unit_File::ClearPrg();
    EXPECT_EQ(Dump(), "");
}

TEST_F(ScheduleTable, EntryNumbersOutsideTheTableAreRefused) {
    // The nearest numbers on either side of the valid range 1 to 255, and a negative one.
    for (const int n : {0, -1, 256}) {
        EXPECT_THROW(unit_File::SetPrgType(n, u"PC"), std::out_of_range) << n;
        EXPECT_THROW(unit_File::SetPrgTime(n, unit_File::TPrgTimeField::HH, u"01"), std::out_of_range) << n;
        EXPECT_THROW(unit_File::InsPrg(n), std::out_of_range) << n;
        EXPECT_THROW(unit_File::DelPrg(n), std::out_of_range) << n;
    }
    // A refused type or time edit must not have written anything before it threw.
    EXPECT_EQ(Dump(), "");
}

}  // namespace
