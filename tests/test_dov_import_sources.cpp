// dov import of what spreadsheets and scripts write: a table of CSV files as
// LibreOffice and Excel save them (tests/data/spreadsheets) that must each make
// the same schedule, byte for byte, as the canonical CSV; UTF-16 text; the
// names the window refuses.
#include <nlohmann/json.hpp>

#include <filesystem>

#include "dov_in_process.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DovImportSources : public FreshState {
protected:
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static std::string Sheet(const std::string& name) { return std::string(DOV_TEST_DATA) + "/spreadsheets/" + name; }
};

TEST_F(DovImportSources, EverySpreadsheetsCsvMakesTheCanonicalSchedule) {
    const TDovRun canonical = RunDovInProcess({"import", Sheet("canonical.csv"), Path("Canonical.DOV")});
    ASSERT_EQ(canonical.Code, 0) << canonical.Err;
    const std::string expected = FileBytes("Canonical.DOV");
    const auto lines = TextLines(expected);
    ASSERT_EQ(lines.size(), 255u);
    EXPECT_EQ(lines[0], "PC,001,06,30,00,00");
    EXPECT_EQ(lines[4], "SPC,001,,,,");
    EXPECT_EQ(lines[8], "CO,001,17,45,30,05");
    EXPECT_EQ(lines[254], "CO,002,00,00,00,00");
    const struct {
        const char* File;
        const char* Quirks;
    } sheets[] = {
        {"libreoffice_quoted_text.csv", "LF, text cells quoted, numbers without leading zeros"},
        {"libreoffice_trailing_columns.csv", "empty columns after the table and empty rows under it"},
        {"excel_semicolon_bom.csv", "UTF-8 byte order mark, ';', CR LF, the header dov show prints"},
        {"excel_sep_line_quoted.csv", "a sep=; line, every field quoted, header in capitals"},
        {"excel_mac_cr_only.csv", "lines ended by CR alone"},
        {"excel_unicode_text_utf16le.txt", "Unicode text: UTF-16 LE with its mark, tabs, \"No.\""},
        {"unicode_text_utf16be.txt", "UTF-16 BE with its mark"},
        {"utf16le_without_mark.csv", "UTF-16 LE without a byte order mark"},
    };
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(std::string(sheet.File) + ": " + sheet.Quirks);
        fs::remove(dir / "Sheet.DOV");
        const TDovRun run = RunDovInProcess({"import", Sheet(sheet.File), Path("Sheet.DOV")});
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(TextLines(run.Out), std::vector<std::string>{Path("Sheet.DOV") + ": 6 entries (3 PC, 1 SPC, 2 CO) from " +
                                                               Sheet(sheet.File)});
        EXPECT_EQ(FileBytes("Sheet.DOV"), expected) << "not the canonical schedule";
    }
}

// UTF-16 that ends in half a character is refused naming UTF-16; no NUL byte
// of a UTF-16 source ever reaches a message.
TEST_F(DovImportSources, Utf16IsReadAsSuchOrRefusedSayingSo) {
    PutFile("odd.txt", std::string("\xFF\xFEn\0o\0,", 7));
    PutFile("Plan.DOV", DataFile("clean.DOV"));
    const TDovRun odd = RunDovInProcess({"import", Path("odd.txt"), Path("Plan.DOV")});
    EXPECT_EQ(odd.Code, 1);
    EXPECT_NE(odd.Err.find("begins as UTF-16 text but ends in half a character"), std::string::npos) << odd.Err;
    EXPECT_EQ(FileBytes("Plan.DOV"), DataFile("clean.DOV"));
    // A UTF-16 source whose header is wrong names the column as text.
    const std::u16string header = u"\uFEFFno\ttype\thh\tmm\tss\tday\r\n";
    std::string bytes;
    for (const char16_t c : header) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    PutFile("wrong.txt", bytes);
    const TDovRun wrong = RunDovInProcess({"import", Path("wrong.txt"), Path("Plan.DOV")});
    EXPECT_EQ(wrong.Code, 1);
    EXPECT_NE(wrong.Err.find("unknown column 'day'"), std::string::npos) << wrong.Err;
    EXPECT_EQ(wrong.Err.find('\0'), std::string::npos) << "a NUL byte on standard error";
}

// The one name rule: what the window's Write refuses, dov import refuses, before anything is made.
TEST_F(DovImportSources, TheNamesTheWindowRefusesAreRefused) {
    PutFile("a.csv", "no,type,hh,mm,ss,ms\n1,SPC,,,,\n");
    const struct {
        std::string Name;
        const char* Says;
    } cases[] = {
        {"a:b.DOV", "must not hold \\ / : * ? \" < > |"},
        {"a*b.DOV", "must not hold"},
        {"a?b.DOV", "must not hold"},
        {"line\nend.DOV", "holds a control character (U+000A)"},
        {"esc\x1B[2J.DOV", "holds a control character (U+001B)"},
        {"com1.DOV", "on Windows COM1 is a device"},
        {"COM0.DOV", "on Windows COM0 is a device"},
        {"lpt0.dov", "on Windows LPT0 is a device"},
        {"Nul.DOV", "on Windows NUL is a device"},
        {std::string(252, 'n') + ".DOV", "a schedule name (with \".DOV\" after it) at most 251"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Joined as text: a path type takes "a:" for a drive on Windows.
        const TDovRun run = RunDovInProcess({"import", Path("a.csv"), dir.string() + "/" + c.Name});
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("Choose another name"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find('\x1B'), std::string::npos) << "an escape character on standard error";
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "a line end from the name";
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.csv"}) << "something was made";
    // A name of the window's is made.
    EXPECT_EQ(RunDovInProcess({"import", Path("a.csv"), Path("Plan.dov")}).Code, 0);
}

}  // namespace
