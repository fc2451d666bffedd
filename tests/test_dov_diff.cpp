// dov diff: the entries the device would receive differently, text and JSON.
#include <nlohmann/json.hpp>

#include "dov_in_process.h"
#include "fixture.h"
#include "text_lines.h"

namespace {

using nlohmann::json;

// Code settles how Rows is read. For 0 it is empty, for 1 it holds a row for each differing entry
// in the order of the entries, and for 2 it holds exactly one string. A new case must keep to
// this, because the test indexes and counts Rows on that basis.
struct TDiffCase {
    const char* Name;
    std::string A, B;            // file contents; "-" for no file
    int Code;                    // 0 same, 1 different, 2 trouble
    std::vector<std::string> Rows;  // the text's rows after the heading, or the start of the message
};

// Entries 1 and 2 are PC, entry 3 is CO. Entries 4 to 255 are not in the text and load as empty,
// so an entry put in shows "004  empty" on A's side.
const std::string Lines3 = "PC,001,08,00,00,00\r\nPC,002,09,00,00,00\r\nCO,001,10,00,00,00\r\n";

// A cell has single spaces inside it, so the first double space after the number's own ends A's
// cell, and the test splits the row there. The blanks after "empty" fill it up to the 18
// characters of "PC 002 09:00:00.00" plus two.
const TDiffCase DiffCases[] = {
    {"the same file", Lines3, Lines3, 0, {}},
    {"numbers within a type differ only", Lines3, "PC,005,08,00,00,00\r\nPC,009,09,00,00,00\r\nCO,,10,00,00,00\r\n", 0, {}},
    {"one time written another way", "PC,001,8,0,0,0\r\n", "PC,001,08,00,00,00\r\n", 0, {}},
    {"a type the device does not know goes out empty", "Pc,001,08,00,00,00\r\n", ",,,,,\r\n", 0, {}},
    {"an SPC's time fields do not go out", "SPC,001,08,00,00,00\r\n", "SPC,001,,,,\r\n", 0, {}},
    {"a short file loads the rest empty", Lines3, Lines3 + [] {
         std::string rest;
         // With the three lines before them, 252 empty lines make 255, so B writes out in full
         // what A leaves to loading.
         for (int i = 0; i < 252; ++i) rest += ",,,,,\r\n";
         return rest;
     }(), 0, {}},
    {"a time changed", Lines3, "PC,001,08,00,00,00\r\nPC,002,09,00,30,00\r\nCO,001,10,00,00,00\r\n", 1,
     {"002  PC 002 09:00:00.00  PC 002 09:00:30.00"}},
    {"hundredths changed", "CO,001,23,59,59,98\r\n", "CO,001,23,59,59,99\r\n", 1,
     {"001  CO 001 23:59:59.98  CO 001 23:59:59.99"}},
    {"a type changed", Lines3, "PC,001,08,00,00,00\r\nCO,001,09,00,00,00\r\nCO,002,10,00,00,00\r\n", 1,
     {"002  PC 002 09:00:00.00  CO 001 09:00:00.00"}},
    {"an entry put in moves the ones after it", Lines3,
     "PC,001,08,00,00,00\r\nSPC,001,,,,\r\nPC,002,09,00,00,00\r\nCO,001,10,00,00,00\r\n", 1,
     {"002  PC 002 09:00:00.00  SPC 001", "003  CO 001 10:00:00.00  PC 002 09:00:00.00",
      "004  empty               CO 001 10:00:00.00"}},
    {"an entry taken out", Lines3, "PC,001,08,00,00,00\r\nCO,001,10,00,00,00\r\n", 1,
     {"002  PC 002 09:00:00.00  CO 001 10:00:00.00", "003  CO 001 10:00:00.00  empty"}},
    {"the last entry", Lines3 + [] {
         std::string rest;
         // From 4 to 254 makes 251 empty lines; with three before and the SPC after, the SPC lands
         // on entry 255.
         for (int i = 4; i < 255; ++i) rest += ",,,,,\r\n";
         return rest + "SPC,,,,,\r\n";
     }(), Lines3, 1, {"255  SPC 001  empty"}},
    {"B is missing", Lines3, "-", 2, {"dov diff: Cannot read file {B}: "}},
    {"A is missing", "-", Lines3, 2, {"dov diff: Cannot read file {A}: "}},
    {"an entry of B cannot be encoded", Lines3, "PC,001,08,00,00,00\r\nPC,002,x9,00,00,00\r\n", 2,
     {"dov diff: {B}: entry 2, field HH: 'x9' is not a valid integer value\n"}},
};

class DovDiff : public FreshState {};

// {A} and {B} in a message: the files' paths.
std::string Expand(std::string text, const std::string& a, const std::string& b) {
    // The search starts again from the beginning after a replacement, so the loop ends only if the
    // path put in does not contain the key itself.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{A}", a}, {"{B}", b}})
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// The cell of one side as the text shows it, made from the document.
std::string Cell(const json& side) {
    if (side.at("type") == "") return "empty";
    std::string cell = side.at("type");
    // An SPC has a num but an empty time and gives "SPC 001". An empty part adds no blank, which
    // keeps double spaces out of a cell.
    for (const char* key : {"num", "time"})
        if (side.at(key) != "") cell += " " + side.at(key).get<std::string>();
    return cell;
}

TEST_F(DovDiff, ListsWhatTheDeviceWouldReceiveDifferently) {
    for (const auto& c : DiffCases) {
        SCOPED_TRACE(c.Name);
        // The cases share one directory. A file left by the case before would stand in for one
        // marked "-", and the read would not fail.
        std::filesystem::remove(dir / "A.DOV");
        std::filesystem::remove(dir / "B.DOV");
        if (c.A != "-") PutFile("A.DOV", c.A);
        if (c.B != "-") PutFile("B.DOV", c.B);
        const std::string a = (dir / "A.DOV").string(), b = (dir / "B.DOV").string();
        const TDovRun text = RunDovInProcess({"diff", a, b});
        const TDovRun doc = RunDovInProcess({"diff", a, b, "--json"});
        EXPECT_EQ(text.Code, c.Code) << text.Err;
        EXPECT_EQ(doc.Code, c.Code) << doc.Err;
        if (c.Code == 2) {
            ASSERT_EQ(c.Rows.size(), 1u);
            EXPECT_EQ(text.Out, "");
            const auto error = nlohmann::json::parse(doc.Out).at("error");
            EXPECT_EQ(error.at("exit"), 2) << doc.Out;
            // The document has the message without the leading "dov diff: ", which is 10
            // characters, and without the final newline, hence 11 fewer in total.
            EXPECT_EQ(error.at("message").get<std::string>(), text.Err.substr(10, text.Err.size() - 11)) << doc.Out;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The reason that follows a failed read is left open.
            EXPECT_EQ(text.Err.rfind(Expand(c.Rows[0], a, b), 0), 0u) << text.Err;
            EXPECT_EQ(doc.Err, text.Err);
            continue;
        }
        EXPECT_EQ(text.Err, "");
        std::string expected;
        if (c.Rows.empty()) {
            expected = a + " and " + b + ": the device would receive the same schedule\n";
        } else {
            // The heading is as wide as the file names; the rows are given as the short names make them.
            expected = "No.  " + a + "  " + b + "\n";
            for (const auto& row : c.Rows) {
                // Position 5 skips "002  ", whose own spaces would be found first. With "PC 002
                // 09:00:00.00" on the left, second is 23.
                const size_t second = row.find("  ", 5);
                std::string left = row.substr(0, second), right = row.substr(row.find_first_not_of(' ', second));
                // B's cell starts under B's path, at 5 + a.size() + 2. For a path of 40 characters
                // that is 47, so a left part of 23 gets 24 spaces. The sizes are unsigned, so they
                // are compared before they are subtracted; a left part that already reaches the
                // column gets two spaces.
                left += std::string(5 + a.size() + 2 > left.size() ? 5 + a.size() + 2 - left.size() : 2, ' ');
                expected += left + right + "\n";
            }
            expected += std::to_string(c.Rows.size()) + " of 255 entries differ\n";
        }
        EXPECT_EQ(text.Out, expected);

        json parsed;
        ASSERT_NO_THROW(parsed = json::parse(doc.Out)) << doc.Out;
        EXPECT_EQ(parsed.at("a"), a);
        EXPECT_EQ(parsed.at("b"), b);
        EXPECT_EQ(parsed.at("same").get<bool>(), c.Code == 0);
        const auto& differences = parsed.at("differences");
        // Fatal, because the loop indexes both lists with the same i.
        ASSERT_EQ(differences.size(), c.Rows.size()) << doc.Out;
        for (size_t i = 0; i < c.Rows.size(); ++i) {
            const auto& d = differences[i];
            const std::string& row = c.Rows[i];
            EXPECT_EQ(d.at("no").get<int>(), std::stoi(row.substr(0, 3))) << row;
            const size_t second = row.find("  ", 5);
            EXPECT_EQ(Cell(d.at("a")), row.substr(5, second - 5)) << row;
            EXPECT_EQ(Cell(d.at("b")), row.substr(row.find_first_not_of(' ', second))) << row;
            // Entries are listed because their words differ. Comparing the cells alone would not
            // show that.
            EXPECT_NE(d.at("a").at("word"), d.at("b").at("word")) << row;
        }
    }
}

// A wrong command line ends with 2, so a script can take 1 to mean that the schedules differ.
TEST_F(DovDiff, UsageFaultsAreTroubleToo) {
    PutFile("A.DOV", Lines3);
    const std::string a = (dir / "A.DOV").string();
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Says;
    } cases[] = {
        {"no file", {"diff"}, "dov diff: missing schedule files A and B\n"},
        {"one file", {"diff", a}, "dov diff: missing schedule file B: dov diff compares two files\n"},
        {"standard input for both", {"diff", "-", "-"}, "dov diff: standard input ('-') can be only one of A and B\n"},
        {"a value given to a flag", {"diff", a, a, "--json=yes"}, "dov diff: option '--json' takes no value\n"},
        {"three files", {"diff", a, a, a}, "dov diff: unexpected argument"},
        {"unknown option", {"diff", a, a, "--brief"}, "dov diff: unknown option '--brief'"},
        {"json twice", {"diff", a, a, "--json", "--json"}, "dov diff: option '--json' is given more than once"},
        {"a directory", {"diff", a, dir.string()}, "dov diff: Cannot read file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDovRun run = RunDovInProcess(c.Args);
        EXPECT_EQ(run.Code, 2);
        // The whole argument must match, so "--json=yes" does not count as asking for JSON and its
        // row expects empty output. Inside the loop this name hides the alias json, which is why
        // the type is written out as nlohmann::json.
        const bool json = std::find(c.Args.begin(), c.Args.end(), "--json") != c.Args.end();
        // Asked for JSON, a script gets the error as a document, never nothing.
        if (json) EXPECT_EQ(nlohmann::json::parse(run.Out).at("error").at("exit"), 2) << run.Out;
        else EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err.rfind(c.Says, 0), 0u) << run.Err;
    }
}

}  // namespace
