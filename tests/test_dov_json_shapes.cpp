// Every command's JSON against the one written description of the shapes
// (tests/data/json_shapes.json): documents of success, of faults and of
// errors alike; and every key and error kind of it described in the README.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "dov_in_process.h"
#include "fixture.h"
#include "json_shapes.h"

namespace {

std::string Data(const std::string& name) { return std::string(DOV_TEST_DATA) + "/" + name; }

// One row is one run of dov: the arguments, the shape its standard output must have and the exit
// code. Shape is looked up by name, so it has to match an entry of the written description.
struct TShapeCase {
    const char* Name;
    std::vector<std::string> Args;  // {dir} is the test's directory; --json is added
    const char* Shape;
    int Code;
};

// The rows are built before a test has its directory, so they carry {dir} and the test body fills
// it in. The codes differ by command: a missing file is 1 for show but 2 for check and log, where
// 1 means that faults were found and the normal document is still printed.
const TShapeCase ShapeCases[] = {
    {"show", {"show", Data("mixed.DOV")}, "show", 0},
    {"show of a missing file", {"show", "{dir}/none.DOV"}, "error_document", 1},
    {"check with faults", {"check", Data("check_faults.DOV")}, "check", 1},
    {"check clean", {"check", Data("clean.DOV")}, "check", 0},
    {"check of a missing file", {"check", "{dir}/none.DOV"}, "error_document", 2},
    {"import", {"import", "{dir}/plan.csv", "{dir}/Plan.DOV"}, "import", 0},
    {"import with faults", {"import", "{dir}/bad.csv", "{dir}/Bad.DOV"}, "error_document", 1},
    {"diff same", {"diff", Data("clean.DOV"), Data("clean.DOV")}, "diff", 0},
    {"diff different", {"diff", Data("clean.DOV"), Data("mixed.DOV")}, "diff", 1},
    {"diff of an entry that cannot be encoded", {"diff", Data("clean.DOV"), Data("bad_field.DOV")}, "error_document", 2},
    {"ports", {"ports"}, "ports", 0},
    {"log with faults", {"log", Data("SendLog_sample.Dat")}, "log", 1},
    {"log clean", {"log", Data("SendLog_clean.Dat")}, "log", 0},
    {"log of a missing file", {"log", "{dir}/none.log"}, "error_document", 2},
    {"send without a port", {"send", Data("clean.DOV")}, "error_document", 1},
    {"send of a schedule with faults", {"send", Data("mixed.DOV"), "--port", "{dir}/none"}, "error_document", 1},
    {"usage fault of frames", {"frames", Data("clean.DOV")}, "error_document", 1},
    {"usage fault of simulate", {"simulate", "--silent-after", "x"}, "error_document", 1},
};

// FreshState is itself a test fixture, so just the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class DovJsonShapes : public FreshState, public testing::WithParamInterface<TShapeCase> {};

TEST_P(DovJsonShapes, TheDocumentHasItsWrittenShape) {
    PutFile("plan.csv", "no,type,num,hh,mm,ss,ms\n1,PC,001,08,00,00,00\n2,SPC,,,,,\n");
    // Row 1 has hour 24 and row 2 has x for its number; the import of this file has to end in an
    // error document with exit 1.
    PutFile("bad.csv", "no,type,hh,mm,ss,ms\n1,PC,24,00,00,00\nx,CO,,,,\n");
    // A copy, because the parameter is const and the placeholders are replaced in place.
    std::vector<std::string> args = GetParam().Args;
    // The placeholder counts at the start of an argument, and substr(5) drops its five characters:
    // "{dir}/none.DOV" becomes the directory followed by "/none.DOV".
    for (auto& a : args)
        if (a.rfind("{dir}", 0) == 0) a = dir.string() + a.substr(5);
    args.push_back("--json");
    const TDovRun run = RunDovInProcess(args);
    EXPECT_EQ(run.Code, GetParam().Code) << run.Err;
    ExpectJsonShape(run.Out, GetParam().Shape, GetParam().Name);
}

// gtest takes letters, digits and underscores in a test name, and the row names hold spaces, so
// they go through RowName first.
INSTANTIATE_TEST_SUITE_P(Rows, DovJsonShapes, testing::ValuesIn(ShapeCases),
                         [](const testing::TestParamInfo<TShapeCase>& info) { return RowName(info.param.Name); });

std::string Readme() {
    std::ifstream in(std::filesystem::path(DOV_TEST_DATA) / ".." / ".." / "README.md", std::ios::binary);
    // Throwing fails the test with this one message; an empty text would instead report each key
    // as undescribed.
    if (!in) throw std::runtime_error("missing README.md beside tests/");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A caller reads the README to know a key: each is there, by its name, and
// every kind of error a script may test for. Keys are in one case.
TEST(DovJsonVocabulary, EveryKeyAndKindIsDescribedInTheReadme) {
    const std::string readme = Readme();
    std::set<std::string> keys;
    for (const auto& [name, shape] : JsonShapes().at("shapes").items())
        for (const auto& [key, type] : shape.items()) keys.insert(key.back() == '?' ? key.substr(0, key.size() - 1) : key);
    // regex_match needs the whole key to fit, so a key with a digit, a capital or a doubled
    // underscore fails; PC, SPC and CO are the exceptions.
    const std::regex oneCase("[a-z]+(_[a-z]+)*|PC|SPC|CO");
    for (const auto& key : keys) {
        // The backticks are part of the search, so a README that has `ports` does not pass for the
        // key port.
        EXPECT_NE(readme.find("`" + key + "`"), std::string::npos) << "the README does not describe the key '" << key << "'";
        EXPECT_TRUE(std::regex_match(key, oneCase)) << "key '" << key << "' is not in snake case";
    }
    // Kinds may hold spaces, as "no reply" does, so they are looked up but not held to the case
    // rule of the keys.
    for (const auto& kind : JsonShapes().at("kinds"))
        EXPECT_NE(readme.find("`" + kind.get<std::string>() + "`"), std::string::npos)
            << "the README does not list the error kind '" << kind.get<std::string>() << "'";
}

}  // namespace
