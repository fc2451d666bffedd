// What is installed beside dov for the shell: the manual pages as the build
// makes them beside dov (man renders them without a warning, their header has
// the version dov --version prints, dov.1 names every command and option of
// the command table, and its EXAMPLES run as written) and the bash completion
// (it offers every command, each command's options, CSV and JSON sources to
// import, and for --port "Not Comm" and the names dov ports prints).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dov/dov.h"
#include "fixture.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path SourceRoot = fs::path(DOV_TEST_DATA).parent_path().parent_path();
// The pages the build made from res/man, with the version in their header.
const fs::path BuiltPages = fs::path(DOV_BUILD_DIR);

std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "missing " << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page as man formats it, 80 columns unless told, with its warnings on standard error.
TProgramRun ManPage(const fs::path& page, int width = 80) {
    return RunProgram("/bin/sh", {"-c", "MANWIDTH=" + std::to_string(width) + " man --warnings=all -l -P cat '" + page.string() + "'"});
}

TEST(Manual, PagesRenderWithoutWarningsAndNameEveryCommandAndOption) {
    for (const char* name : {"dov.1", "VAZ_EZ.1"}) {
        SCOPED_TRACE(name);
        const TProgramRun run = ManPage(BuiltPages / name);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_NE(run.Out.find("NAME"), std::string::npos) << run.Out;
    }
    // The rendered text, as a reader sees it ("\-\-json" is --json), with its
    // lines joined so that no phrase is split by the filling of a paragraph.
    std::string page;
    for (const char c : ManPage(BuiltPages / "dov.1", 400).Out)
        if (!(std::isspace(static_cast<unsigned char>(c)) && !page.empty() && page.back() == ' '))
            page += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    for (const auto& command : dov::CommandTable()) {
        EXPECT_NE(page.find(std::string("dov ") + command.Name), std::string::npos) << "dov.1 lacks dov " << command.Name;
        for (const auto& option : command.Options)
            EXPECT_NE(page.find(option.Name), std::string::npos) << "dov.1 lacks " << option.Name << " of " << command.Name;
    }
    for (const char* convention : {"--help", "--version", "-V", "dov help", "--station=12AB", "standard input"})
        EXPECT_NE(page.find(convention), std::string::npos) << "dov.1 lacks " << convention;
}

TEST(Manual, HeadersCarryTheVersionDovPrints) {
    const std::string version = TextLines(RunProgram(DOV_CLI, {"--version"}).Out).at(0);  // "dov (DOV II) 1.0.0.0"
    const std::string number = version.substr(version.rfind(' ') + 1);
    for (const char* name : {"dov.1", "VAZ_EZ.1"}) {
        const std::string header = TextLines(FileText(BuiltPages / name)).at(0);
        EXPECT_NE(header.find("\"DOV II " + number + "\""), std::string::npos) << name << ": " << header;
        EXPECT_EQ(header.find('@'), std::string::npos) << name << ": " << header;
    }
}

// The lines of EXAMPLES as a reader copies them (\- is -), run by bash in a
// copy of examples/ with the built dov first on the PATH: each ends as its
// command promises (diff 1: the files differ), the send reaching the simulator
// it waited for, twice, since a race would fail only sometimes.
class ManualExamples : public FreshState {};

TEST_F(ManualExamples, RunAsWritten) {
    std::istringstream page(FileText(BuiltPages / "dov.1"));
    std::string line, script = "export PATH='" + (dir / "program").string() + "':\"$PATH\"\n";
    bool examples = false;
    std::vector<std::string> commands;
    while (std::getline(page, line)) {
        if (line == ".SH EXAMPLES") examples = true;
        else if (examples && line == ".fi") break;
        else if (examples && line != ".nf") {
            for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
            commands.push_back(line);
        }
    }
    ASSERT_GE(commands.size(), 3u);
    for (size_t n = 0; n < commands.size(); ++n)
        script += commands[n] + "\necho \"exit $? of line " + std::to_string(n) + "\"\n";
    script += "wait\n";
    fs::create_directories(dir / "program");
    fs::copy_file(DOV_CLI, dir / "program" / "dov");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path work = dir / ("round" + std::to_string(round));
        fs::copy(SourceRoot / "examples", work, fs::copy_options::recursive);
        std::ofstream(work / "examples.sh") << script;
        TProgramOptions options;
        options.WorkingDirectory = work;
        options.TimeLimit = std::chrono::seconds(60);
        const TProgramRun run = RunProgram("/bin/bash", {(work / "examples.sh").string()}, options);
        ASSERT_TRUE(run.Finished) << run.Why;
        for (size_t n = 0; n < commands.size(); ++n) {
            if (commands[n].find('&') != std::string::npos) continue;  // in the background
            const int expected = commands[n].rfind("dov diff", 0) == 0 ? 1 : 0;
            EXPECT_NE(run.Out.find("exit " + std::to_string(expected) + " of line " + std::to_string(n) + "\n"),
                      std::string::npos)
                << commands[n] << "\n" << run.Out << run.Err;
        }
    }
}

class Completion : public FreshState {
protected:
    // COMPREPLY of the completion for the words typed, the last one being
    // completed, one a line; dov is the program the completion runs for --port.
    std::vector<std::string> Complete(const std::vector<std::string>& words, const std::string& dov = DOV_CLI) {
        std::string array;
        for (const auto& w : words) array += " '" + w + "'";
        const std::string script = ". '" + (SourceRoot / "res" / "dov-completion.bash").string() +
                                   "'\n"
                                   "COMP_WORDS=('" + dov + "'" + array + ")\n"
                                   "COMP_CWORD=" + std::to_string(words.size()) + "\n"
                                   "_dov\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        std::ofstream(dir / "complete.sh") << script;
        TProgramOptions options;
        options.WorkingDirectory = dir;
        const TProgramRun run = RunProgram("/bin/bash", {(dir / "complete.sh").string()}, options);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        std::vector<std::string> reply = TextLines(run.Out);
        if (reply.size() == 1 && reply[0].empty()) reply.clear();
        return reply;
    }
    static bool Holds(const std::vector<std::string>& reply, const std::string& word) {
        return std::find(reply.begin(), reply.end(), word) != reply.end();
    }
};

TEST_F(Completion, OffersEveryCommandAndEachCommandsOptions) {
    const std::vector<std::string> commands = Complete({""});
    for (const auto& command : dov::CommandTable()) {
        EXPECT_TRUE(Holds(commands, command.Name)) << "dov <Tab> lacks " << command.Name;
        const std::vector<std::string> options = Complete({command.Name, "--"});
        for (const auto& option : command.Options)
            EXPECT_TRUE(Holds(options, option.Name)) << "dov " << command.Name << " --<Tab> lacks " << option.Name;
        EXPECT_TRUE(Holds(options, "--help")) << command.Name;
        EXPECT_EQ(options.size(), command.Options.size() + 2) << "dov " << command.Name << " offers an option it lacks";
        EXPECT_TRUE(Holds(Complete({"help", command.Name}), command.Name)) << "dov help <Tab> lacks " << command.Name;
    }
    PutFile("Plan.DOV", "");
    PutFile("notes.txt", "");
    EXPECT_EQ(Complete({"show", "P"}), std::vector<std::string>{"Plan.DOV"});
    EXPECT_EQ(Complete({"show", "n"}), std::vector<std::string>{}) << "only schedules are offered for FILE";
}

TEST_F(Completion, ImportTakesCsvOrJsonAndMakesASchedule) {
    for (const char* name : {"week.csv", "WEEK2.CSV", "plan.json", "Plan.DOV", "notes.txt"}) PutFile(name, "");
    fs::create_directories(dir / "wk");
    const struct {
        std::vector<std::string> Words;
        std::vector<std::string> Reply;
    } cases[] = {
        {{"import", "w"}, {"week.csv", "wk"}},
        {{"import", "W"}, {"WEEK2.CSV"}},
        {{"import", "p"}, {"plan.json"}},
        {{"import", "--json", "p"}, {"plan.json"}},
        {{"import", "week.csv", "P"}, {"Plan.DOV"}},
        {{"import", "week.csv", "w"}, {"wk"}},
        {{"import", "n"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words.back() + " after " + std::to_string(c.Words.size() - 1) + " words");
        std::vector<std::string> reply = Complete(c.Words);
        std::sort(reply.begin(), reply.end());
        EXPECT_EQ(reply, c.Reply);
    }
}

TEST_F(Completion, OffersThePortsDovPortsPrints) {
    TRunningProgram simulator(DOV_CLI, {"simulate"});
    std::string path;
    ASSERT_TRUE(simulator.ReadLine(path)) << "dov simulate printed no device path";
    const std::string name = "DOV II simulator (" + path + ")";
    const std::vector<std::string> reply = Complete({"send", "Plan.DOV", "--port", "DOV"});
    EXPECT_TRUE(Holds(reply, name)) << "--port <Tab> lacks " << name;
    EXPECT_EQ(Complete({"send", "Plan.DOV", "--port", "Not"}), std::vector<std::string>{"Not Comm"});
    EXPECT_TRUE(Holds(Complete({"send", "Plan.DOV", "--port", ""}), "Not Comm"));
    EXPECT_TRUE(Holds(Complete({"send", "Plan.DOV", "--port", "/dev/pt"}), "/dev/pts")) << "a device path is completed as a file";
    simulator.Stop();
}

}  // namespace
