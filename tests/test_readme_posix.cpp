// The README's examples run as written. A console block marked by the line
//     <!-- README test -->
// right before its opening fence is run by bash: each "$ " line is a command,
// the lines after it up to the next command are what it prints on standard
// output. The block runs in a fresh copy of examples/ (the sample schedules),
// with the built dov first on the PATH in a program folder of its own (so its
// send log starts empty). Output is compared as it stands, except that
// timestamps (yyyymmdd hhnnss) and pseudo-terminal numbers (/dev/pts/N) may
// differ, and a JSON document may be laid out otherwise (the README condenses
// them). Blocks without the mark (real ports, elided documents) are not run.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "fixture.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path SourceRoot = fs::path(DOV_TEST_DATA).parent_path().parent_path();
constexpr const char* Mark = "<!-- README test -->";

struct TCommand {
    std::string Line;      // without "$ "
    std::string Expected;  // its output lines, each with "\n"
};
struct TBlock {
    int StartLine = 0;  // of the opening fence, 1-based
    std::vector<TCommand> Commands;
};

std::vector<TBlock> MarkedBlocks(const fs::path& readme) {
    std::ifstream in(readme);
    EXPECT_TRUE(in.good()) << "missing " << readme;
    std::vector<TBlock> blocks;
    std::string line, previous;
    for (int number = 1; std::getline(in, line); ++number) {
        if (previous == Mark) {
            EXPECT_EQ(line, "```console") << readme << ":" << number << ": the mark must stand right before a console block";
            TBlock block;
            block.StartLine = number;
            while (++number, std::getline(in, line) && line != "```") {
                if (line.rfind("$ ", 0) == 0) block.Commands.push_back({line.substr(2), ""});
                else if (!block.Commands.empty()) block.Commands.back().Expected += line + "\n";
                else ADD_FAILURE() << readme << ":" << number << ": output before the block's first command";
            }
            blocks.push_back(block);
        }
        previous = line;
    }
    return blocks;
}

// What may differ from run to run.
std::string Normalised(const std::string& text) {
    static const std::regex stamp(R"(\b\d{8} \d{6}\b)"), pts(R"(/dev/pts/\d+)");
    return std::regex_replace(std::regex_replace(text, stamp, "YYYYMMDD HHNNSS"), pts, "/dev/pts/N");
}

// A JSON document without the blanks and line ends between its tokens.
std::string Condensed(const std::string& json) {
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < json.size()) out += json[++i];
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\t') {
            out += c;
        }
    }
    return out;
}

std::string Comparable(const std::string& output) {
    const std::string text = Normalised(output);
    return !text.empty() && text[0] == '{' ? Condensed(text) : text;
}

// The block as a bash script that prints a marker line before each command's
// output and keeps each command's exit status for the next ("echo $?").
std::string BlockScript(const TBlock& block, const fs::path& bin) {
    std::string script = "export PATH='" + bin.string() + "':\"$PATH\"\n__rc=0\n";
    for (size_t i = 0; i < block.Commands.size(); ++i) {
        script += "printf '\\n<<<README command " + std::to_string(i) + ">>>\\n'\n";
        script += "(exit $__rc)\n" + block.Commands[i].Line + "\n__rc=$?\n";
    }
    // A simulator still running is given a few seconds to end by itself.
    script += "for i in $(seq 50); do [ -z \"$(jobs -pr)\" ] && break; sleep 0.1; done\n"
              "kill $(jobs -pr) 2>/dev/null; wait\n";
    return script;
}

class Readme : public FreshState {};

TEST_F(Readme, EveryMarkedConsoleBlockPrintsWhatItShows) {
    const std::vector<TBlock> blocks = MarkedBlocks(SourceRoot / "README.md");
    ASSERT_FALSE(blocks.empty()) << "no block of README.md is marked " << Mark;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const TBlock& block = blocks[b];
        SCOPED_TRACE("README.md:" + std::to_string(block.StartLine));
        const fs::path work = dir / ("block" + std::to_string(b)), bin = work / "program";
        fs::create_directories(bin);
        fs::copy(SourceRoot / "examples", work, fs::copy_options::recursive);
        fs::copy_file(DOV_CLI, bin / "dov");
        std::ofstream(work / "block.sh") << BlockScript(block, bin);

        TProgramOptions options;
        options.WorkingDirectory = work;
        options.TimeLimit = std::chrono::seconds(120);
        const TProgramRun run = RunProgram("/bin/bash", {(work / "block.sh").string()}, options);
        ASSERT_TRUE(run.Finished) << run.Why;

        for (size_t i = 0; i < block.Commands.size(); ++i) {
            const std::string marker = "\n<<<README command " + std::to_string(i) + ">>>\n";
            const std::string next = "\n<<<README command " + std::to_string(i + 1) + ">>>\n";
            const size_t from = run.Out.find(marker);
            ASSERT_NE(from, std::string::npos) << "the block stopped before: $ " << block.Commands[i].Line << "\n"
                                               << run.Err;
            const size_t start = from + marker.size();
            const size_t end = run.Out.find(next, start);
            const std::string actual = run.Out.substr(start, end == std::string::npos ? std::string::npos : end - start);
            EXPECT_EQ(Comparable(actual), Comparable(block.Commands[i].Expected))
                << "$ " << block.Commands[i].Line << "\nprinted:\n"
                << actual << "standard error of the block:\n"
                << run.Err;
        }
    }
}

}  // namespace
