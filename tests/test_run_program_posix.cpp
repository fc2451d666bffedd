// The helper that runs programs from the tests: what a program said and how
// it ended come back whole, and a program that does not end is stopped.
#include <chrono>
#include <csignal>

#include "fixture.h"
#include "run_program.h"

namespace {

using namespace std::chrono_literals;

// Runs small shell scripts whose output, exit status and ending signal are known beforehand and
// compares the fields of the result with them. Shell passes one script to /bin/sh -c; tests that
// need an argument list or a program path of their own call RunProgram directly. RunProgram
// returns once the run is over, while TRunningProgram, used in the last test, hands out lines
// during the run and is ended by Stop.
TProgramRun Shell(const std::string& script, const TProgramOptions& options = {}) {
    return RunProgram("/bin/sh", {"-c", script}, options);
}

TEST(RunProgram, ReturnsWhatTheProgramSaidAndHowItEnded) {
    // In the arguments case the "sh" after the script becomes $0, so "$@" starts at "a b", and
    // printf repeats its format for each argument; the empty fourth one still yields a "|". The
    // megabyte case overfills the pipes on both streams, so reading one to its end before the
    // other would leave both sides waiting.
    struct {
        const char* what;
        std::vector<std::string> arguments;  // of /bin/sh
        int exitCode;
        // 0 when the program exits by itself; a program ended by a signal has exit code -1
        // instead.
        int signal;
        std::string out, err;
    } cases[] = {
        {"exit code and both streams", {"-c", "printf 'a\\nb'; printf 'oops' >&2; exit 3"}, 3, 0, "a\nb", "oops"},
        {"arguments with blanks, quotes and $ reach it as they stand",
         {"-c", "printf '%s|' \"$@\"", "sh", "a b", "it's", "$HOME", ""}, 0, 0, "a b|it's|$HOME||", ""},
        {"standard input is empty", {"-c", "cat; echo end"}, 0, 0, "end\n", ""},
        {"a megabyte on each stream at once", {"-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"}, 0,
         0, std::string(1 << 20, '\0'), std::string(1 << 20, '\0')},
        {"killed by a signal", {"-c", "kill -TERM $$"}, -1, SIGTERM, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TProgramRun run = RunProgram("/bin/sh", c.arguments);
        EXPECT_TRUE(run.Started) << run.Why;
        EXPECT_TRUE(run.Finished) << run.Why;
        EXPECT_EQ(run.ExitCode, c.exitCode);
        EXPECT_EQ(run.Signal, c.signal);
        EXPECT_EQ(run.Out, c.out);
        EXPECT_EQ(run.Err, c.err);
    }
}

TEST(RunProgram, RunsInTheDirectoryAsked) {
    TProgramOptions options;
    // The script names clean.DOV without a path, so ls finds it only if the directory was really
    // changed.
    options.WorkingDirectory = DOV_TEST_DATA;
    const TProgramRun run = Shell("ls clean.DOV", options);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "clean.DOV\n");
}

TEST(RunProgram, AProgramThatDoesNotEndIsKilledAtTheLimit) {
    TProgramOptions options;
    // Far below the 60 seconds of the sleep, so only the limit can end these runs. With exec the
    // sleep takes the shell's place, so the process killed is the one that holds the output open.
    options.TimeLimit = 1s;
    // The second closes its output first: the wait for its end has the limit too.
    for (const std::string script : {"echo started; exec sleep 60", "exec >&- 2>&-; exec sleep 60"}) {
        SCOPED_TRACE(script);
        const TProgramRun run = Shell(script, options);
        EXPECT_TRUE(run.Started);
        EXPECT_FALSE(run.Finished);
        EXPECT_EQ(run.Signal, SIGKILL);
        EXPECT_NE(run.Why.find("did not end within 1 s"), std::string::npos) << run.Why;
    }
    EXPECT_EQ(Shell("echo started; exec sleep 60", options).Out, "started\n") << "what it said before is kept";
}

TEST(RunProgram, AMissingProgramIsNotStarted) {
    const TProgramRun run = RunProgram("/nonexistent/program", {});
    // Started is what tells this case from a program stopped at its limit, which has Finished
    // false as well.
    EXPECT_FALSE(run.Started);
    EXPECT_FALSE(run.Finished);
    EXPECT_NE(run.Why.find("/nonexistent/program"), std::string::npos) << run.Why;
}

TEST(RunningProgram, ReadsLinesAsTheyComeAndStopsLikeCtrlC) {
    // The trap is in place before the first line, so the stop cannot come too early.
    TRunningProgram program("/bin/sh", {"-c", "trap 'echo stopped; exit 0' TERM; echo first; echo second; "
                                              "while :; do sleep 0.05; done"});
    std::string line;
    ASSERT_TRUE(program.ReadLine(line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(program.ReadLine(line));
    EXPECT_EQ(line, "second");
    // Stop returns only what came after the two lines already read. The shell runs a trap once its
    // current command has ended, so the short sleeps in the loop keep the answer quick.
    EXPECT_EQ(program.Stop(), "stopped\n");
    EXPECT_TRUE(program.Status().Finished);
    EXPECT_EQ(program.Status().ExitCode, 0);
    EXPECT_FALSE(program.ReadLine(line, 1s)) << "its output has ended";
}

}  // namespace
