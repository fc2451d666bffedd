// dov site's file checked whole before anything goes out: each fault names the
// line and key of the site file, every fault is listed, and no line is sent
// (no send log appears), whatever line holds the fault.
#include <filesystem>
#include <regex>

#include "dov_in_process.h"
#include "fixture.h"
#include "json_shapes.h"

namespace {

// Runs dov site inside the test process on small site files written to a temporary folder, then
// judges it by exit code, standard output, standard error and the files left behind. The table
// rows are templates: the fixture fills in the folder and port placeholders, the parameterized
// test writes the result next to a clean and a faulty schedule, and looks for the expected fault
// in the JSON error document. Separate tests on the same fixture cover what a row cannot: the
// order of several faults in the plain text output, the limit on the number of lines, and faults
// in the command line itself.
struct TSiteFault {
    const char* Name;
    const char* Site;     // {dir} the test's folder (holds Plan.DOV and Bad.DOV), {pty} a port
    int Line;             // of the fault in the site file
    const char* Field;    // the key it names ("" for a line as a whole)
    const char* Message;  // a part of its message
};

// A line that passes every check: the faulty line is the second or later, so
// that "nothing goes out" means the good lines before it are held back too.
#define GOOD_LINE R"({"name": "north", "port": "Not Comm", "schedule": "{dir}/Plan.DOV", "stations": "0001"})"

const TSiteFault SiteFaults[] = {
    {"not JSON", "{\"lines\": [\n" GOOD_LINE ",\n  {\"port\": }]}", 3, "", "not JSON"},
    {"no list of lines", "{\"line\": []}", 1, "lines", "a list \"lines\""},
    {"an empty list", "{\"lines\": []}", 1, "lines", "one line or more"},
    {"an unknown key beside the lines", "{\"lines\": [" GOOD_LINE "],\n \"wait\": 5}", 1, "wait", "unknown key 'wait'"},
    {"a line that is no object", "{\"lines\": [\n" GOOD_LINE ",\n \"south\"]}", 3, "", "not an object"},
    {"a line without a port", "{\"lines\": [\n" GOOD_LINE ",\n {\"schedule\": \"{dir}/Plan.DOV\"}]}", 3, "",
     "has no 'port'"},
    {"a line without a schedule", "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"{pty}\"}]}", 3, "", "has no 'schedule'"},
    {"a misspelt key, on its own line",
     "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"{pty}\",\n  \"station\": \"0002\",\n  \"schedule\": \"{dir}/Plan.DOV\"}]}",
     4, "station", "unknown key 'station'"},
    {"a port that is no text", "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": 3, \"schedule\": \"{dir}/Plan.DOV\"}]}", 3,
     "port", "'port' is 3"},
    {"an empty name", "{\"lines\": [\n" GOOD_LINE ",\n {\"name\": \"\", \"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\"}]}",
     3, "name", "not a text"},
    {"a network port without its port number",
     "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"tcp://127.0.0.1\", \"schedule\": \"{dir}/Plan.DOV\"}]}", 3, "port",
     "tcp://HOST:PORT"},
    {"a host that never resolves",
     "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"tcp://device.invalid:4001\", \"schedule\": \"{dir}/Plan.DOV\"}]}", 3,
     "port", "never resolves"},
    {"a name that holds no port",
     "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"USB adapter (\", \"schedule\": \"{dir}/Plan.DOV\"}]}", 3, "port",
     "holds no port"},
    {"the broadcast address as a station",
     "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\", \"stations\": \"0001,FFFF\"}]}",
     3, "stations", "broadcast address"},
    {"a station range that runs backwards",
     "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\", \"stations\": \"0009-0001\"}]}",
     3, "stations", "0009-0001"},
    {"a schedule with faults", "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"{pty}\", \"schedule\": \"{dir}/Bad.DOV\"}]}", 3,
     "schedule", "9 faults, the first line 2"},
    {"a schedule that is missing",
     "{\"lines\": [\n" GOOD_LINE ",\n {\"port\": \"{pty}\", \"schedule\": \"{dir}/None.DOV\"}]}", 3, "schedule",
     "Cannot read"},
    {"a name twice", "{\"lines\": [\n" GOOD_LINE ",\n {\"name\": \"north\", \"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\"}]}",
     3, "name", "line on line 2 (north)"},
    {"a port twice",
     "{\"lines\": [\n{\"name\": \"a\", \"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\"},\n"
     " {\"name\": \"b\", \"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\"}]}",
     3, "port", "the port"},
    {"a network port twice, the host in other capitals",
     "{\"lines\": [\n{\"name\": \"a\", \"port\": \"tcp://LocalHost:4001\", \"schedule\": \"{dir}/Plan.DOV\"},\n"
     " {\"name\": \"b\", \"port\": \"tcp://localhost:4001\", \"schedule\": \"{dir}/Plan.DOV\"}]}",
     3, "port", "the port"},
    {"a send log twice",
     "{\"lines\": [\n{\"name\": \"a\", \"port\": \"Not Comm\", \"schedule\": \"{dir}/Plan.DOV\", \"log\": \"{dir}/one.Dat\"},\n"
     " {\"name\": \"b\", \"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\", \"log\": \"{dir}/one.Dat\"}]}",
     3, "log", "the send log"},
    {"two names that make one send log",
     "{\"lines\": [\n{\"name\": \"hall/1\", \"port\": \"Not Comm\", \"schedule\": \"{dir}/Plan.DOV\"},\n"
     " {\"name\": \"hall_1\", \"port\": \"{pty}\", \"schedule\": \"{dir}/Plan.DOV\"}]}",
     3, "log", "SendLog-hall_1.Dat"},
};

// Serves both TEST_P and TEST_F. GetParam() has a row only in the TEST_P, so the helpers here must
// not call it.
class DovSiteFile : public FreshState, public testing::WithParamInterface<TSiteFault> {
protected:
    // A port as this system writes one; the checks never open it.
    std::string Port() const {
#ifdef _WIN32
        return "COM3";
#else
        // An ordinary file that the tests write themselves, so no row needs a real terminal or
        // device.
        return (dir / "Plan.DOV").generic_string();
#endif
    }
    // Fills every {dir} and {pty} in a template. The paths use forward slashes, so on Windows too
    // they can stand inside a JSON string without escaping. Each search starts again from the
    // beginning of the text, so a replacement must never contain its own placeholder, or the loop
    // would not end.
    std::string Expand(std::string text) const {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"{dir}", dir.generic_string()},
                                       {"{pty}", Port()}})
            for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
        return text;
    }
};

TEST_P(DovSiteFile, AFaultNamesItsLineAndKeyAndNothingIsSent) {
    PutFile("Plan.DOV", DataFile("clean.DOV"));
    // Written for every row, though only the row about a schedule with faults refers to it.
    PutFile("Bad.DOV", DataFile("check_faults.DOV"));
    PutFile("site.json", Expand(GetParam().Site));
    const TDovRun run = RunDovInProcess({"site", (dir / "site.json").string(), "--json"});
    EXPECT_EQ(run.Code, 1) << run.Err;
    ExpectJsonShape(run.Out, "error_document", GetParam().Name);
    // Parsing without exceptions: output that is not JSON gives a discarded value, which is no
    // object, so the next check fails and prints the output instead of the test ending in a parse
    // error.
    const auto doc = nlohmann::json::parse(run.Out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << run.Out;
    EXPECT_EQ(doc["error"]["kind"], "faults") << run.Out;
    bool found = false;
    // A document without a fault list counts as an empty one, and the row then fails below with
    // its full message.
    for (const auto& fault : doc["error"].value("faults", nlohmann::json::array())) {
        // A null line becomes 0 and a null field "", the form in which the table writes a fault of
        // a whole line.
        const int line = fault["line"].is_null() ? 0 : fault["line"].get<int>();
        const std::string field = fault["field"].is_null() ? "" : fault["field"].get<std::string>();
        // Line, field and message must all match in the same fault. Further faults in the list do
        // not fail the row.
        found = found || (line == GetParam().Line && field == GetParam().Field &&
                          fault["message"].get<std::string>().find(GetParam().Message) != std::string::npos);
    }
    EXPECT_TRUE(found) << "no fault at line " << GetParam().Line << ", field '" << GetParam().Field << "' saying '"
                       << GetParam().Message << "':\n" << run.Out;
    EXPECT_NE(run.Err.find("nothing was sent"), std::string::npos) << run.Err;
    // rfind from position 0 matches only at the start of the name, so this finds SendLog.Dat as
    // well as a per-line log such as SendLog-north.Dat.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind("SendLog", 0), std::string::npos) << entry.path();
}

// GoogleTest needs a unique name for each instance, so a new row needs a Name that stays distinct
// after RowName.
INSTANTIATE_TEST_SUITE_P(Rows, DovSiteFile, testing::ValuesIn(SiteFaults),
                         [](const testing::TestParamInfo<TSiteFault>& info) { return RowName(info.param.Name); });

// Every fault is listed, in the order of the file, not the first alone.
TEST_F(DovSiteFile, EveryFaultOfTheFileIsListedInItsOrder) {
    PutFile("Plan.DOV", DataFile("clean.DOV"));
    PutFile("site.json", Expand("{\"lines\": [\n{\"port\": \"tcp://x\", \"schedule\": \"{dir}/Plan.DOV\"},\n"
                                "{\"port\": \"Not Comm\", \"schedule\": \"{dir}/Plan.DOV\", \"stations\": \"12\"},\n"
                                "{\"name\": \"c\", \"schedule\": \"{dir}/Plan.DOV\"}]}"));
    const TDovRun run = RunDovInProcess({"site", (dir / "site.json").string()});
    EXPECT_EQ(run.Code, 1);
    // [^\n]* cannot cross a line end, so the three faults must stand on consecutive output lines
    // in this order. The last is a fault of the whole line and therefore shows no field.
    const std::regex order("line 2, field port: [^\\n]*\\n[^\\n]*line 3, field stations: [^\\n]*\\n[^\\n]*line 4: c: has no 'port'");
    EXPECT_TRUE(std::regex_search(run.Err, order)) << run.Err;
    EXPECT_NE(run.Err.find("3 faults; nothing was sent"), std::string::npos) << run.Err;
}

// A site larger than the documented most is refused before any schedule is read twice.
TEST_F(DovSiteFile, ASiteOfMoreLinesThanTheMostIsRefusedWhole) {
    PutFile("Plan.DOV", DataFile("clean.DOV"));
    std::string site = "{\"lines\": [\n";
    // 1001 entries, l0 to l1000, are one more than the limit. They all share one port, which does
    // not matter here: only the message about the count is looked for.
    for (int k = 0; k < 1001; ++k)
        site += std::string(k ? ",\n" : "") + "{\"name\": \"l" + std::to_string(k) +
                "\", \"port\": \"Not Comm\", \"schedule\": \"Plan.DOV\"}";
    PutFile("site.json", site + "]}");
    const TDovRun run = RunDovInProcess({"site", (dir / "site.json").string()});
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Err.find("line 1, field lines: 1001 lines; a site has at most 1000"), std::string::npos) << run.Err;
}

TEST_F(DovSiteFile, UsageFaults) {
    // No s.json is written, so the expected messages have to come from the arguments, not from the
    // content of a site file.
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"site"}, "missing site file SITE.json"},
        {{"site", "s.json", "--json", "--events"}, "--events and --json exclude each other"},
        {{"site", "s.json", "--wait", "-1"}, "--wait needs a number of seconds"},
        {{"site", "s.json", "--station", "0001"}, "unknown option '--station'"},
    };
    for (const auto& c : cases) {
        const TDovRun run = RunDovInProcess(c.Args);
        EXPECT_EQ(run.Code, 1) << c.Message;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
    // An unreadable site file gives the same exit code as a faulty one, and with --json still a
    // document of the error shape.
    const TDovRun missing = RunDovInProcess({"site", (dir / "none.json").string(), "--json"});
    EXPECT_EQ(missing.Code, 1);
    ExpectJsonShape(missing.Out, "error_document", "site of a missing file");
}

}  // namespace
