// --json on dov show, check and log: one JSON document with the content of the
// text output. Each row runs a command both ways; the text is made again from
// the document, independently of dov's own formatting, and must match it.
#include <nlohmann/json.hpp>

#include "dov_in_process.h"
#include "fixture.h"
#include "text_lines.h"

namespace {

using nlohmann::json;

std::string Data(const std::string& name) { return std::string(DOV_TEST_DATA) + "/" + name; }

// Characters of a UTF-8 text.
size_t Width(const std::string& text) {
    size_t width = 0;
    // A UTF-8 continuation byte has the form 10xxxxxx and masks to 0x80, so it adds nothing. Of
    // the bytes C3 A9 the first counts and the second does not: two bytes, width 1.
    for (const unsigned char c : text) width += (c & 0xC0) != 0x80;
    return width;
}

// Pads columns to their widest cell plus two spaces. The first row sets the number of columns, so
// a later row must not be longer. Without rows the result is empty.
std::string Aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths(rows.empty() ? 0 : rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) line += row[c] + std::string(widths[c] - Width(row[c]) + 2, ' ');
        // Cuts the padding after the last filled cell. On a blank line find_last_not_of gives
        // npos, and npos + 1 wraps to 0, which leaves an empty line.
        out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return out;
}

// Zero takes the plural: "0 entries", "1 entry", "2 entries".
std::string Plural(size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Fills up with zeros but does not cut to three digits: 7 gives "007" and 1000 gives "1000".
std::string Number3(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", n);
    return text;
}

// The heading is a row like the others, so it counts towards the column widths. A key missing from
// the document makes at() throw, which fails the test instead of leaving a blank column.
std::string ShowText(const json& doc) {
    std::vector<std::vector<std::string>> rows{{"No.", "Type", "Num", "HH", "MM", "SS", "ms"}};
    for (const auto& e : doc.at("entries"))
        rows.push_back({Number3(e.at("no")), e.at("type"), e.at("num"), e.at("hh"), e.at("mm"), e.at("ss"), e.at("ms")});
    const auto& counts = doc.at("counts");
    std::string out = Aligned(rows) + Plural(doc.at("entries").size(), "entry", "entries") + ": " +
                      std::to_string(counts.at("PC").get<int>()) + " PC, " + std::to_string(counts.at("SPC").get<int>()) +
                      " SPC, " + std::to_string(counts.at("CO").get<int>()) + " CO";
    // Appears when at least one entry has another type; otherwise the line ends after the CO
    // count.
    if (counts.at("other") > 0) out += ", " + std::to_string(counts.at("other").get<int>()) + " of another type (sent as empty)";
    return out + "\n";
}

std::string CheckText(const json& doc) {
    std::string out;
    for (const auto& f : doc.at("faults"))
        out += (f.at("line").is_null() ? std::string("file") : "line " + std::to_string(f.at("line").get<int>())) + ": " +
               f.at("message").get<std::string>() + "\n";
    const size_t n = doc.at("faults").size();
    // The flag must agree with the list of faults. EXPECT is used because ASSERT works only in
    // functions that return void.
    EXPECT_EQ(doc.at("clean").get<bool>(), n == 0);
    return out + doc.at("file").get<std::string>() + ": " + (n == 0 ? "no faults" : Plural(n, "fault", "faults")) + "\n";
}

// Joins neighbouring blocks: 1, 2, 3, 5 gives "1-3, 5". Blocks are taken in the order given,
// without sorting, so a repeated block starts a new run.
std::string Ranges(const json& blocks) {
    std::string out;
    for (size_t i = 0; i < blocks.size();) {
        // j moves to the last block of the run that starts at i. For 1, 2, 3, 5 it stops at index
        // 2 and i goes on at 3; a block alone leaves j at i and gets no dash.
        size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1].get<int>() == blocks[j].get<int>() + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(blocks[i].get<int>()) +
               (j > i ? "-" + std::to_string(blocks[j].get<int>()) : "");
        i = j + 1;
    }
    return out.empty() ? "none" : out;
}

// A frame's faults as the text joins them; each names its check.
std::string FaultList(const json& faults) {
    std::string out;
    for (const auto& f : faults) {
        const std::string message = f.at("message");
        // The first word of a message names its check, so one that starts with "BCC" must have the
        // field "bcc". Without a blank, find gives npos and the whole message is taken.
        std::string check = message.substr(0, message.find(' '));
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 0x7F can be.
        for (char& c : check) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(f.at("field"), check) << message;
        out += (out.empty() ? "" : ", ") + message;
    }
    return out;
}

std::string LogText(const json& doc) {
    std::string out;
    for (const auto& t : doc.at("transfers")) {
        out += t.at("timestamp").is_null() ? "transfer without a timestamp"
                                           : "transfer " + t.at("timestamp").get<std::string>();
        out += ", station";
        const auto& stations = t.at("stations");
        // A blank goes before the first station and a slash before later ones, so 0001 and 0002
        // give "station 0001/0002".
        for (size_t i = 0; i < stations.size(); ++i) out += (i ? "/" : " ") + stations[i].get<std::string>();
        if (stations.empty()) out += " unknown";
        if (t.at("broadcast").get<bool>()) out += " (broadcast)";
        out += ", " + Plural(t.at("frames").size(), "frame", "frames") + ", blocks " + Ranges(t.at("blocks")) + "\n";
        for (const auto& f : t.at("frames")) {
            const auto& checks = f.at("checks");
            // The document states ok beside the four checks it sums up, and the two must not
            // disagree.
            EXPECT_EQ(f.at("ok").get<bool>(), checks.at("length").get<bool>() && checks.at("stx").get<bool>() &&
                                                  checks.at("etx").get<bool>() && checks.at("bcc").get<bool>());
            out += "  block " + (f.at("block").is_null() ? std::string("?") : std::to_string(f.at("block").get<int>())) +
                   ": " + (f.at("ok").get<bool>() ? std::string("OK") : FaultList(f.at("faults"))) + "\n";
            // A null no means that the word is not a schedule entry, as in a frame of block 20. It
            // is then named by its index.
            for (const auto& e : f.at("entries"))
                out += "    " +
                       (e.at("no").is_null() ? "word " + std::to_string(e.at("index").get<int>()) : Number3(e.at("no"))) +
                       " " + e.at("entry").get<std::string>() + "\n";
        }
    }
    if (doc.at("transfers").empty()) out += "no transfers\n";
    // Notes stand after the transfers in the text, and also after "no transfers".
    for (const auto& n : doc.at("notes"))
        out += "line " + std::to_string(n.at("line").get<int>()) + ": " + n.at("message").get<std::string>() + "\n";
    return out;
}

// Args leaves out --json, which the test adds for its second run. Text must fit the command, since
// show, check and log give documents of different shape.
struct TRoundTrip {
    const char* Name;
    std::vector<std::string> Args;  // {dir} is the test's directory
    std::string (*Text)(const json& doc);
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TRoundTrip& row, std::ostream* os) { *os << row.Name; }

class DovJson : public FreshState, public testing::WithParamInterface<TRoundTrip> {
protected:
    // Runs before each row, so the files are made even for rows that do not read them.
    void SetUp() override {
        FreshState::SetUp();
        PutFile("Other.DOV", "PC,009,08,30,15,50\r\n,,,,,\r\nSPC,,,,,\r\nX\xE9,5,\r,,,\r\n\xC3\xA9,1,2,3,4,5\r\n");
        PutFile("Empty.DOV", "");
        // The literal has 25 bytes. The length 26 takes in its closing null, so the file ends in a
        // zero byte.
        PutFile("junk.log", std::string("\x01\x02 not a log\r\n 02,GG,\r\n\xFF\xFE", 26));
        // Frames before any timestamp, a frame of block 20 (its words are not entries), a short one.
        unit_File::Prg[1] = unit_File::TProgram{u"PC", u"001", u"08", u"30", u"15", u"50"};
        const auto frame =
            unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(0, unit_Transfer::StationFromText(u"0001")));
        std::vector<uint8_t> block20 = frame;
        // Byte 7 holds the block number. Nothing is recalculated after the change, so the
        // remaining bytes are still those of block 0's frame.
        block20[7] = 20;
        const uint8_t shortFrame[] = {0x02, 0x01, 0x00, 0x03};
        // The timestamp line stands after the first frame. That frame falls in a transfer without
        // a timestamp and the two after it in one that has it, so LogText takes both ways.
        PutFile("odd.log",
                unit_File::TextToUtf8(unit_File::SendLogFrameLine(frame.data(), frame.size())) +
                    "\r\n20261221 120000\r\n" +
                    unit_File::TextToUtf8(unit_File::SendLogFrameLine(block20.data(), block20.size())) + "\r\n" +
                    unit_File::TextToUtf8(unit_File::SendLogFrameLine(shortFrame, sizeof shortFrame)) + "\r\n");
        PutFile("empty.log", "");
    }
    // The table of rows is built before a test has its directory, so the rows carry {dir}. It is
    // replaced at the start of an argument, and paths from Data pass unchanged.
    std::vector<std::string> Expand(std::vector<std::string> args) const {
        for (auto& a : args)
            if (a.rfind("{dir}", 0) == 0) a = dir.string() + a.substr(5);
        return args;
    }
};

TEST_P(DovJson, TheDocumentHoldsWhatTheTextSays) {
    const auto args = Expand(GetParam().Args);
    const TDovRun text = RunDovInProcess(args);
    auto jsonArgs = args;
    jsonArgs.push_back("--json");
    const TDovRun doc = RunDovInProcess(jsonArgs);
    EXPECT_EQ(doc.Code, text.Code);
    // The option may change standard output and nothing else: messages and exit code stay as in
    // the text run.
    EXPECT_EQ(doc.Err, text.Err);
    ASSERT_FALSE(text.Out.empty()) << text.Err;
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(doc.Out)) << doc.Out.substr(0, 2000);
    EXPECT_EQ(GetParam().Text(parsed), text.Out) << doc.Out.substr(0, 2000);
}

// Name becomes the test name as it stands, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, DovJson,
    testing::Values(
        TRoundTrip{"show_three_lines", {"show", Data("three_lines.DOV")}, ShowText},
        TRoundTrip{"show_mixed", {"show", Data("mixed.DOV")}, ShowText},
        TRoundTrip{"show_bytes_of_no_code_page", {"show", Data("odd_bytes.DOV")}, ShowText},
        TRoundTrip{"show_other_types_and_wide_characters", {"show", "{dir}/Other.DOV"}, ShowText},
        TRoundTrip{"show_empty_file", {"show", "{dir}/Empty.DOV"}, ShowText},
        TRoundTrip{"check_every_kind_of_fault", {"check", Data("check_faults.DOV")}, CheckText},
        TRoundTrip{"check_clean", {"check", Data("clean.DOV")}, CheckText},
        TRoundTrip{"check_short_file_with_control_characters", {"check", Data("line_ends.DOV")}, CheckText},
        TRoundTrip{"check_300_lines", {"check", Data("lines_300.DOV")}, CheckText},
        TRoundTrip{"check_bytes_of_no_code_page", {"check", Data("odd_bytes.DOV")}, CheckText},
        TRoundTrip{"log_sample_with_faults", {"log", Data("SendLog_sample.Dat")}, LogText},
        TRoundTrip{"log_clean", {"log", Data("SendLog_clean.Dat")}, LogText},
        TRoundTrip{"log_of_junk", {"log", "{dir}/junk.log"}, LogText},
        TRoundTrip{"log_frames_before_a_timestamp_block_20_and_short", {"log", "{dir}/odd.log"}, LogText},
        TRoundTrip{"log_empty", {"log", "{dir}/empty.log"}, LogText}),
    [](const testing::TestParamInfo<TRoundTrip>& info) { return std::string(info.param.Name); });

// These tests take no parameter and need none of DovJson's files, hence a fixture of their own.
class DovJsonShape : public FreshState {};

// The fields a fault names, and the shape of a clean file's document.
TEST_F(DovJsonShape, CheckNamesTheFieldOfEachFault) {
    const TDovRun run = RunDovInProcess({"check", Data("check_faults.DOV"), "--json"});
    EXPECT_EQ(run.Code, 1);
    const json doc = json::parse(run.Out);
    std::vector<std::pair<json, json>> fields;
    for (const auto& f : doc.at("faults")) fields.emplace_back(f.at("line"), f.at("field"));
    const std::vector<std::pair<json, json>> expected{
        {2, "PCNum"}, {2, "HH"}, {2, "MM"}, {2, "SS"}, {2, "ms"}, {3, "PCType"}, {4, "HH"}, {5, "PCNum"}, {nullptr, nullptr}};
    EXPECT_EQ(fields, expected);

    const TDovRun clean = RunDovInProcess({"check", Data("clean.DOV"), "--json"});
    EXPECT_EQ(clean.Code, 0);
    // The whole document is compared, so an extra key fails, while spacing and the order of keys
    // do not matter. The path goes in unescaped and must hold no quote or backslash.
    EXPECT_EQ(json::parse(clean.Out), json::parse(R"({"file": ")" + Data("clean.DOV") + R"(", "clean": true, "faults": []})"));
}

// A file dov cannot read gives the error document, and the message of the text
// run on standard error; check and log call it trouble (2), as diff does.
TEST_F(DovJsonShape, AFileThatCannotBeReadGivesTheErrorDocument) {
    // check ends with 1 when it finds faults, so a file it cannot read needs the separate code 2.
    for (const auto& [command, code] : std::vector<std::pair<std::string, int>>{{"show", 1}, {"check", 2}, {"log", 2}}) {
        SCOPED_TRACE(command);
        const std::string path = (dir / "none").string();
        const TDovRun run = RunDovInProcess({command, path, "--json"});
        EXPECT_EQ(run.Code, code);
        // The reason after the colon can vary with the platform, so only the start is compared.
        const std::string says = "Cannot read file " + path + ": ";
        EXPECT_EQ(run.Err.rfind("dov " + command + ": " + says, 0), 0u) << run.Err;
        const json error = json::parse(run.Out).at("error");
        EXPECT_EQ(error.at("kind"), "file");
        EXPECT_EQ(error.at("exit"), code);
        EXPECT_EQ(error.at("message").get<std::string>().rfind(says, 0), 0u) << run.Out;
        EXPECT_EQ(RunDovInProcess({command, path}).Code, code) << "the text run ends as the JSON run";
    }
}

}  // namespace
