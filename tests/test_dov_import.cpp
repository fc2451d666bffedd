// dov import: schedules made from data. What dov show prints (--json, --csv)
// comes back byte for byte for any schedule the grid can make; a faulty source
// names its line and field and leaves the target as it was.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

#include "dov_in_process.h"
#include "fixture.h"

namespace {

using nlohmann::json;

// Tests dov import from both sides: good sources must give the expected schedule file, and faulty
// ones must leave the target alone. Schedules are made in the global unit_File::Prg by random
// steps, written to a file, printed by dov show as JSON or CSV, imported again and compared byte
// for byte. A CSV written by hand then checks how rows are placed and numbered. The table of
// faulty sources runs as one test per row, through both the JSON and the text form of the error.
// All commands run inside the test process and work on files in the fixture's directory.
std::string Data(const std::string& name) { return std::string(DOV_TEST_DATA) + "/" + name; }

// A schedule as an operator makes it at the grid: types set, times picked from
// the editors' lists, entries put in and taken out, in a random order.
void MakeAtTheGrid(unsigned seed, int steps) {
    // The standard fixes the numbers mt19937 gives for a seed, and pick uses a plain remainder
    // instead of a library distribution, whose results may differ between libraries. A seed
    // therefore takes the same picks everywhere.
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The empty type stands last on purpose: pick(3) below chooses among the real types only,
    // pick(4) may also empty an entry.
    const std::u16string types[] = {u"PC", u"SPC", u"CO", u""};
    // Indexed by the same number that is cast to TPrgTimeField, so the order here must follow that
    // enum. Field 0 draws from 0 to 23, field 3 from 0 to 99.
    const int limits[] = {24, 60, 60, 100};
    for (int step = 0; step < steps; ++step) {
        // Entries count from 1 to PrgMax; there is no entry 0 to pick.
        const int n = 1 + pick(unit_File::PrgMax);
        // Of six picks, one inserts, one deletes and two set a type. The other two set a time
        // where the entry can hold one.
        switch (pick(6)) {
        case 0: unit_File::InsPrg(n); break;
        case 1: unit_File::DelPrg(n); break;
        case 2:
        case 3: unit_File::SetPrgType(n, types[pick(3)]); break;
        default:
            // Only PC and CO entries have a time. On an SPC or empty entry the step sets a type
            // instead, so it is not lost.
            if (unit_File::Prg[n].PCType == u"PC" || unit_File::Prg[n].PCType == u"CO") {
                const int field = pick(4);
                unit_File::SetPrgTime(n, static_cast<unit_File::TPrgTimeField>(field),
                                      unit_File::FormatNum(pick(limits[field]), 2));
            } else {
                unit_File::SetPrgType(n, types[pick(4)]);
            }
        }
    }
}

class DovImport : public FreshState {
protected:
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // dov show FILE --json or --csv into a source file, then dov import of it.
    TDovRun RoundTrip(const std::string& file, const std::string& form, const std::string& target) {
        // Both forms go into a file called "source", without an extension or an option to name the
        // form, so import has to tell JSON from CSV by the content. The result returned is
        // import's; a failed show is reported here.
        const TDovRun shown = RunDovInProcess({"show", file, form});
        EXPECT_EQ(shown.Code, 0) << shown.Err;
        PutFile("source", shown.Out);
        return RunDovInProcess({"import", Path("source"), target});
    }
};

TEST_F(DovImport, WhatShowPrintsComesBackByteForByte) {
    struct TSchedule {
        const char* Name;
        unsigned Seed;
        int Steps;
    } schedules[] = {
        {"empty", 0, 0},          {"a few entries", 1, 12},    {"a busy day", 2, 400},
        {"insertions and deletions", 3, 2000}, {"every entry typed", 4, 6000},
    };
    for (const auto& s : schedules) {
        // Prg is global and still holds the schedule of the round before.
        unit_File::ClearPrg();
        MakeAtTheGrid(s.Seed, s.Steps);
        // Random steps alone need not fill the grid, so for this schedule every entry still empty
        // becomes a CO.
        if (s.Seed == 4)
            for (int i = 1; i <= unit_File::PrgMax; ++i)
                if (unit_File::Prg[i].PCType.empty()) unit_File::SetPrgType(i, u"CO");
        int typed = 0;
        for (int i = 1; i <= unit_File::PrgMax; ++i) typed += !unit_File::Prg[i].PCType.empty();
        // Guards the test itself: if the random steps left the grid empty, the round trip would
        // pass without having carried any entry. Only the schedule with no steps may be empty.
        EXPECT_EQ(typed == 0, s.Steps == 0) << s.Name << ": " << typed << " entries typed";
        unit_File::WritePrgFile(unit_File::Utf8ToText(Path("A.DOV")));
        const std::string original = FileBytes("A.DOV");
        for (const std::string form : {"--json", "--csv"}) {
            // Without this, the file made from --json would still be there for --csv, and an
            // import that wrote nothing would pass.
            std::filesystem::remove(dir / "B.DOV");
            const TDovRun run = RoundTrip(Path("A.DOV"), form, Path("B.DOV"));
            EXPECT_EQ(run.Code, 0) << s.Name << " " << form << ": " << run.Err;
            EXPECT_EQ(FileBytes("B.DOV"), original) << s.Name << " " << form << ": not the same bytes";
        }
    }
    // The fixture a hand made, too.
    for (const std::string form : {"--json", "--csv"}) {
        // Data gives the path of a test file, DataFile its bytes.
        EXPECT_EQ(RoundTrip(Data("clean.DOV"), form, Path("C.DOV")).Code, 0) << form;
        EXPECT_EQ(FileBytes("C.DOV"), DataFile("clean.DOV")) << form;
    }
}

// CSV as a spreadsheet writes it: columns in any order, quotes, CR LF, a byte
// order mark, num given or left out, entries in any order; placed by number
// and numbered as the grid numbers them.
TEST_F(DovImport, CsvIsPlacedAndNumberedAsTheGridDoes) {
    PutFile("week.csv",
            "\xEF\xBB\xBFtype,no,ms,ss,mm,hh\r\n"
            "CO,9,00,00,30,17\r\n"
            "\"PC\",2,50,15,30,08\r\n"
            "SPC,5,,,,\r\n"
            "PC,1,00,00,00,06\r\n"
            "\r\n");
    const TDovRun run = RunDovInProcess({"import", Path("week.csv"), Path("Mon.DOV")});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(TextLines(run.Out), std::vector<std::string>{Path("Mon.DOV") + ": 4 entries (2 PC, 1 SPC, 1 CO) from " +
                                                           Path("week.csv")});
    // The file has one line for each of the 255 entries, used or not, so lines[0] is entry 1 and
    // lines[8] is entry 9.
    const auto lines = TextLines(FileBytes("Mon.DOV"));
    ASSERT_EQ(lines.size(), 255u);
    // This entry stands fourth among the rows but has number 1, so it is the first PC of the grid
    // and gets 001; the PC at number 2 gets 002, although its row comes earlier.
    EXPECT_EQ(lines[0], "PC,001,06,00,00,00");
    // The values follow the header, not their position: 50,15,30,08 under ms,ss,mm,hh is written
    // as 08,30,15,50.
    EXPECT_EQ(lines[1], "PC,002,08,30,15,50");
    // No row names entry 3, so its line stays empty.
    EXPECT_EQ(lines[2], ",,,,,");
    EXPECT_EQ(lines[4], "SPC,001,,,,");
    EXPECT_EQ(lines[8], "CO,001,17,30,00,00");
    EXPECT_EQ(RunDovInProcess({"check", Path("Mon.DOV")}).Code, 0);
}

struct TFaultCase {
    const char* Name;
    const char* Source;
    int Line;
    const char* Field;  // nullptr: none
    const char* Says;
};

// Each faulty source: exit 1, the fault by line and field, and the target as it was.
const TFaultCase FaultCases[] = {
    {"CSV without a header", "1,PC,08,00,00,00\n", 1, "1", "unknown column '1'"},
    {"CSV header without hh", "no,type,mm,ss,ms\n1,SPC,,,\n", 1, "hh", "the header has no column 'hh'"},
    {"CSV column twice", "no,type,hh,mm,ss,ms,no\n", 1, "no", "column 'no' is given twice"},
    {"CSV unknown column", "no,type,hh,mm,ss,ms,day\n", 1, "day", "unknown column 'day'"},
    {"CSV row too short", "no,type,hh,mm,ss,ms\n1,PC,08\n", 2, nullptr, "3 fields, but the header has 6"},
    {"CSV quote left open", "no,type,hh,mm,ss,ms\n1,\"PC,08,00,00,00\n", 2, nullptr, "a quoted field is not closed"},
    {"CSV entry number 0", "no,type,hh,mm,ss,ms\n0,PC,08,00,00,00\n", 2, "no", "'0' is not an entry number from 1 to 255"},
    {"CSV entry number 256", "no,type,hh,mm,ss,ms\n256,PC,08,00,00,00\n", 2, "no", "from 1 to 255"},
    {"CSV entry number not a number", "no,type,hh,mm,ss,ms\nx,PC,08,00,00,00\n", 2, "no", "'x' is not an entry number"},
    {"CSV entry given twice", "no,type,hh,mm,ss,ms\n3,PC,08,00,00,00\n3,CO,09,00,00,00\n", 3, "no",
     "entry 3 is given on line 2 already"},
    {"CSV type in lower case", "no,type,hh,mm,ss,ms\n1,pc,08,00,00,00\n", 2, "type", "type 'pc' is not empty, PC, SPC or CO"},
    {"CSV hour 24", "no,type,hh,mm,ss,ms\n1,PC,24,00,00,00\n", 2, "hh", "HH '24' is not two digits from 00 to 23"},
    {"CSV three-digit minute", "no,type,hh,mm,ss,ms\n1,CO,08,005,00,00\n", 2, "mm", "MM '005' is not two digits from 00 to 59"},
    {"CSV minute with a decimal mark", "no;type;hh;mm;ss;ms\n1;CO;08;5,0;00;00\n", 2, "mm", "MM '5,0' is not two digits"},
    {"CSV value under no column", "no,type,hh,mm,ss,ms,,\n1,CO,08,05,00,00,,x\n", 2, nullptr,
     "field 8 holds 'x', but the header names no column there"},
    {"CSV header with an escape character", "no,type,hh,mm,ss,ms,\x1B[2J\n", 1, "\\x1B[2j", "unknown column '\\x1B[2J'"},
    {"CSV time on SPC", "no,type,hh,mm,ss,ms\n1,SPC,08,,,\n", 2, "hh", "HH '08' on an SPC entry, which has no time"},
    {"CSV num that is not the grid's", "no,type,num,hh,mm,ss,ms\n1,PC,001,08,00,00,00\n2,PC,003,09,00,00,00\n", 3,
     "num", "num '003' is given, but as the grid numbers them it is '002'"},
    {"CSV empty", "", 0, nullptr, "no header line"},
    {"JSON that does not parse", "{\"entries\": [\n{\"no\": 1,\n\"type\": \"PC\"\n]}\n", 4, nullptr, "not JSON"},
    {"JSON without entries", "{\"file\": \"x\"}\n", 1, "entries", "a list \"entries\""},
    {"JSON unknown key in an entry", "{\"entries\": [\n {\"no\": 1, \"type\": \"SPC\",\n  \"HH\": \"08\"}]}\n", 3, "HH",
     "unknown key 'HH'"},
    {"JSON number where a text goes", "{\"entries\": [\n {\"no\": 1,\n  \"type\": \"PC\", \"hh\": 8}]}\n", 3, "hh",
     "hh is 8, not a text such as \"08\""},
    {"JSON entry number as text", "{\"entries\": [\n {\"no\": \"1\", \"type\": \"PC\"}]}\n", 2, "no",
     "not an entry number from 1 to 255"},
    {"JSON hour 24 on its own line",
     "{\n  \"entries\": [\n    {\n      \"no\": 4,\n      \"type\": \"CO\",\n      \"hh\": \"24\",\n      \"mm\": \"00\",\n"
     "      \"ss\": \"00\",\n      \"ms\": \"00\"\n    }\n  ]\n}\n",
     6, "hh", "HH '24' is not two digits"},
    {"JSON key given twice in an entry", "{\"entries\": [\n {\"no\": 1,\n  \"type\": \"PC\", \"type\": \"CO\"}]}\n", 3,
     "type", "key 'type' is given twice (first on line 3)"},
    {"JSON entries given twice", "{\"entries\": [],\n \"entries\": [{\"no\": 1, \"type\": \"SPC\"}]}\n", 2, "entries",
     "key 'entries' is given twice (first on line 1)"},
    {"JSON number out of range", "{\"entries\": [\n {\"no\": 1,\n  \"type\": \"SPC\"},\n {\"no\": 1e309}]}\n", 4, "no",
     "the number 1e309 is out of range"},
    {"JSON negative number out of range", "{\"entries\": [\n {\"no\": -2.5E+400}]}\n", 2, "no",
     "is out of range"},
    {"JSON error document", "{\"error\": {\"kind\": \"file\", \"message\": \"Cannot read file A.DOV\", \"exit\": 1}}\n", 0,
     "error", "the source is an error document"},
};

class DovImportFaults : public DovImport, public testing::WithParamInterface<TFaultCase> {};

TEST_P(DovImportFaults, NameTheLineAndFieldAndWriteNothing) {
    const TFaultCase& c = GetParam();
    PutFile("source", c.Source);
    // The target exists beforehand with known bytes, so any write to it would show.
    PutFile("Plan.DOV", DataFile("clean.DOV"));
    const TDovRun run = RunDovInProcess({"import", Path("source"), Path("Plan.DOV"), "--json"});
    EXPECT_EQ(run.Code, 1) << run.Err;
    EXPECT_EQ(FileBytes("Plan.DOV"), DataFile("clean.DOV")) << "the earlier schedule was changed";
    json doc;
    ASSERT_NO_THROW(doc = json::parse(run.Out)) << run.Out;
    const json& error = doc.at("error");
    EXPECT_EQ(error.at("kind"), "faults");
    EXPECT_EQ(error.at("exit"), 1);
    bool found = false;
    for (const auto& f : error.at("faults")) {
        // One source may bring several faults. Those with another message are passed over, and
        // found makes sure that the loop met the expected one at all.
        if (f.at("message").get<std::string>().find(c.Says) == std::string::npos) continue;
        found = true;
        // json() is null: a fault without a line or field must say so with null, not with 0 or an
        // empty text.
        EXPECT_EQ(f.at("line"), c.Line > 0 ? json(c.Line) : json()) << f.dump();
        EXPECT_EQ(f.at("field"), c.Field ? json(c.Field) : json()) << f.dump();
    }
    EXPECT_TRUE(found) << "expected '" << c.Says << "' in " << error.dump();
    // The text run says the same on standard error, by line and field.
    const TDovRun text = RunDovInProcess({"import", Path("source"), Path("Plan.DOV")});
    EXPECT_EQ(text.Out, "");
    EXPECT_NE(text.Err.find(c.Says), std::string::npos) << text.Err;
    if (c.Line > 0) {
        EXPECT_NE(text.Err.find("line " + std::to_string(c.Line) + (c.Field ? std::string(", field ") + c.Field : "")),
                  std::string::npos)
            << text.Err;
    }
}

// RowName makes the test's name from the row's. GoogleTest takes only letters, digits and
// underscores there and wants each name once, so a new row needs a Name of its own.
INSTANTIATE_TEST_SUITE_P(Rows, DovImportFaults, testing::ValuesIn(FaultCases),
                         [](const testing::TestParamInfo<TFaultCase>& info) { return RowName(info.param.Name); });

TEST_F(DovImport, TheTargetMustBeADovFileAndTheSourceThere) {
    PutFile("a.csv", "no,type,hh,mm,ss,ms\n");
    // Source and target are the same file here, so an import that wrote before checking the name
    // would destroy its own source; the comparison of a.csv below would show it.
    const TDovRun wrongName = RunDovInProcess({"import", Path("a.csv"), Path("a.csv"), "--json"});
    EXPECT_EQ(wrongName.Code, 1);
    EXPECT_EQ(json::parse(wrongName.Out).at("error").at("kind"), "usage");
    EXPECT_EQ(FileBytes("a.csv"), "no,type,hh,mm,ss,ms\n");
    const TDovRun missing = RunDovInProcess({"import", Path("none.csv"), Path("B.DOV"), "--json"});
    EXPECT_EQ(missing.Code, 1);
    // A wrong target name is a "usage" error, a source that cannot be read a "file" error; both
    // exit with 1, so only kind tells them apart.
    EXPECT_EQ(json::parse(missing.Out).at("error").at("kind"), "file");
    EXPECT_FALSE(std::filesystem::exists(dir / "B.DOV"));
}

}  // namespace
