// What is installed beside dov for the shell: the manual pages (man renders
// them without a warning, and dov.1 names every command and option of the
// command table) and the bash completion (it offers every command, each
// command's options, and for --port the names dov ports prints).
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dov/dov.h"
#include "fixture.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path SourceRoot = fs::path(DOV_TEST_DATA).parent_path().parent_path();

// The page as man formats it, 80 columns unless told, with its warnings on standard error.
TProgramRun ManPage(const fs::path& page, int width = 80) {
    return RunProgram("/bin/sh", {"-c", "MANWIDTH=" + std::to_string(width) + " man --warnings=all -l -P cat '" + page.string() + "'"});
}

TEST(Manual, PagesRenderWithoutWarningsAndNameEveryCommandAndOption) {
    for (const char* name : {"dov.1", "VAZ_EZ.1"}) {
        SCOPED_TRACE(name);
        const TProgramRun run = ManPage(SourceRoot / "res" / "man" / name);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_NE(run.Out.find("NAME"), std::string::npos) << run.Out;
    }
    // The rendered text, as a reader sees it ("\-\-json" is --json), with its
    // lines joined so that no phrase is split by the filling of a paragraph.
    std::string page;
    for (const char c : ManPage(SourceRoot / "res" / "man" / "dov.1", 400).Out)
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

TEST_F(Completion, OffersThePortsDovPortsPrints) {
    TRunningProgram simulator(DOV_CLI, {"simulate"});
    std::string path;
    ASSERT_TRUE(simulator.ReadLine(path)) << "dov simulate printed no device path";
    const std::string name = "DOV II simulator (" + path + ")";
    const std::vector<std::string> reply = Complete({"send", "Plan.DOV", "--port", "DOV"});
    EXPECT_TRUE(Holds(reply, name)) << "--port <Tab> lacks " << name;
    EXPECT_TRUE(Holds(Complete({"send", "Plan.DOV", "--port", "/dev/pt"}), "/dev/pts")) << "a device path is completed as a file";
    simulator.Stop();
}

}  // namespace
