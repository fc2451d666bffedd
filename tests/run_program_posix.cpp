// Running a program from a test on POSIX: posix_spawn, pipes read with poll
// until the program closes them or its time runs out.
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The command line that starts program. A cross build's programs are started
// by the script the build generates for them (dov_program_command), so the
// path given here already leads to the emulator.
std::vector<std::string> CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> line{program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

struct TChild {
    pid_t Pid = -1;
    int Out = -1;  // read ends of its standard output and error; -1 when not captured or at end
    int Err = -1;
};

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Starts the program with standard input empty; out and err are captured when asked for.
// Returns false with why set when it cannot be started.
bool Spawn(const std::string& program, const std::vector<std::string>& arguments,
           const std::filesystem::path& workingDirectory, bool captureErr, TChild& child, std::string& why) {
    // posix_spawn reports a failed exec only where its child shares the
    // parent's memory; under qemu-user (the tests of a cross build) it is a
    // copy, and a missing program would look like one that ended with 127.
    // So a program named by its path is looked for first.
    if (program.find('/') != std::string::npos && ::access(program.c_str(), X_OK) != 0) {
        why = "cannot start " + program + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> line = CommandLine(program, arguments);
    std::vector<char*> argv;
    for (auto& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || (captureErr && ::pipe2(err, O_CLOEXEC) != 0)) {
        why = std::string("pipe: ") + std::strerror(errno);
        for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) CloseFd(*fd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (captureErr) posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string directory = workingDirectory.string();
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    const int spawned = posix_spawn(&child.Pid, line[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (spawned != 0) {
        why = "cannot start " + program + ": " + std::strerror(spawned);
        CloseFd(out[0]);
        CloseFd(err[0]);
        child.Pid = -1;
        return false;
    }
    child.Out = out[0];
    child.Err = err[0];
    return true;
}

// Reads what the open pipes bring until they all end or the deadline passes;
// false at the deadline.
bool ReadUntilEnd(TChild& child, std::string& out, std::string& err, Clock::time_point deadline) {
    while (child.Out >= 0 || child.Err >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fds[2] = {{child.Out, POLLIN, 0}, {child.Err, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            int& fd = i == 0 ? child.Out : child.Err;
            std::string& text = i == 0 ? out : err;
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) CloseFd(fd);
        }
    }
    return true;
}

// Collects the child's end: how it ended, into run. A child that closed its
// output but goes on running is killed at the deadline too.
void Reap(TChild& child, bool kill, Clock::time_point deadline, TProgramRun& run) {
    if (child.Pid <= 0) return;
    int status = 0;
    while (!kill) {
        const pid_t done = ::waitpid(child.Pid, &status, WNOHANG);
        if (done == child.Pid || (done < 0 && errno != EINTR)) break;
        if (Clock::now() >= deadline) kill = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (kill) {
        ::kill(child.Pid, SIGKILL);
        while (::waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    child.Pid = -1;
    run.Finished = !kill;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    CloseFd(child.Out);
    CloseFd(child.Err);
}

}  // namespace

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const TProgramOptions& options) {
    TProgramRun run;
    TChild child;
    if (!Spawn(program, arguments, options.WorkingDirectory, true, child, run.Why)) return run;
    run.Started = true;
    const auto deadline = Clock::now() + options.TimeLimit;
    const bool ended = ReadUntilEnd(child, run.Out, run.Err, deadline);
    Reap(child, !ended, deadline, run);
    if (!run.Finished) run.Why = program + " did not end within " + std::to_string(options.TimeLimit.count()) + " s";
    return run;
}

struct TRunningProgram::TState {
    TChild Child;
    std::string Buffer;  // output read but not yet taken
    TProgramRun Run;
};

TRunningProgram::TRunningProgram(const std::string& program, const std::vector<std::string>& arguments)
    : State(std::make_unique<TState>()) {
    if (!Spawn(program, arguments, {}, false, State->Child, State->Run.Why)) throw std::runtime_error(State->Run.Why);
    State->Run.Started = true;
}

TRunningProgram::~TRunningProgram() { Stop(); }

bool TRunningProgram::ReadLine(std::string& line, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const size_t end = State->Buffer.find('\n');
        if (end != std::string::npos) {
            line = State->Buffer.substr(0, end);
            State->Buffer.erase(0, end + 1);
            return true;
        }
        int& fd = State->Child.Out;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (fd < 0 || left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) State->Buffer.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) CloseFd(fd);
    }
}

std::string TRunningProgram::Finish(std::chrono::seconds limit) {
    std::string rest, ignored;
    std::swap(rest, State->Buffer);
    const auto deadline = Clock::now() + limit;
    const bool ended = ReadUntilEnd(State->Child, rest, ignored, deadline);
    Reap(State->Child, !ended, deadline, State->Run);
    return rest;
}

std::string TRunningProgram::Stop() {
    if (State->Child.Pid <= 0) return {};
    ::kill(State->Child.Pid, SIGTERM);
    return Finish();
}

const TProgramRun& TRunningProgram::Status() const { return State->Run; }
