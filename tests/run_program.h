// Running a program from a test, dov above all: with its arguments as they
// stand (no shell), standard input empty, standard output and error captured
// as text (a Windows program's CR LF line ends come back as "\n"),
// and a time limit after which it is killed, so a hang fails the test instead
// of stopping the suite. One implementation per OS (run_program_posix.cpp,
// run_program_win32.cpp), picked by the build.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct TProgramRun {
    bool Started = false;   // false: it could not be started, Why says why
    bool Finished = false;  // it ended within the time limit; otherwise it was killed
    int ExitCode = -1;      // its exit code when it ended by itself, else -1
    int Signal = 0;         // the signal that ended it (POSIX), 0 for none
    std::string Out, Err;
    std::string Why;
};

struct TProgramOptions {
    std::filesystem::path WorkingDirectory;  // empty: the test's own
    std::chrono::seconds TimeLimit{60};
};

// Runs program with arguments to its end or to the time limit.
TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const TProgramOptions& options = {});

// The dov this build made (DOV_CLI, set by the build for every test program).
inline TProgramRun RunDov(const std::vector<std::string>& arguments, const TProgramOptions& options = {}) {
    return RunProgram(DOV_CLI, arguments, options);
}

// A program left running beside the test (dov simulate), its standard output
// read as it comes.
class TRunningProgram {
public:
    // Throws when it cannot be started.
    TRunningProgram(const std::string& program, const std::vector<std::string>& arguments);
    ~TRunningProgram();
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;

    // Its next line of output without the line end; false once its output has
    // ended or nothing came within the time limit.
    bool ReadLine(std::string& line, std::chrono::seconds limit = std::chrono::seconds(30));
    // Waits for it to end by itself (killing it after the limit) and returns
    // the rest of its output; Status() then tells how it ended.
    std::string Finish(std::chrono::seconds limit = std::chrono::seconds(60));
    // Ends it as Ctrl+C would and returns the rest of its output.
    std::string Stop();
    const TProgramRun& Status() const;

    struct TState;

private:
    std::unique_ptr<TState> State;
};
