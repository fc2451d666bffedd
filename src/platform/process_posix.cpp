// Child processes on POSIX: posix_spawn with the pipes as standard output and
// error, poll over every pipe, waitpid once both have reached their end.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/errors.h"
#include "platform/utf8.h"

// Starts programs with posix_spawn, gathers what they write and reports how each ended, and works
// out how many may run at once. Start appends a child to the shared list and gives back its place
// there, which Wait and Stop then use as the child's number; entries are not removed, so a number
// stays good. Wait moves a child along: its pipes are read until both reach their end, and then
// the process is reaped and its end reported. Output therefore comes before the end of its child.
extern char** environ;

namespace platform {

namespace {

struct TChild {
    pid_t Pid = -1;
    // -1 marks a stream already closed; both at -1 with Ended still false means the process has
    // yet to be reaped.
    int Streams[2] = {-1, -1};  // read ends of standard output and error
    bool Ended = false;
};

// Setting -1 makes a second call harmless, so a number the system has since given to another file
// is not closed by mistake.
void CloseStream(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose ends are not inherited by any child (each child gets its own
// ends as 1 and 2 only), so that the end of one child is seen as it happens.
bool OpenPipe(int ends[2]) {
    // Without O_CLOEXEC a later child would inherit these ends, and a write end held there would
    // keep this pipe from reaching its end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return true;
}

// Turns a waitpid status into one number, as a shell does: exit code 3 stays 3, an end by SIGTERM
// (15) gives 143.
int ExitOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

}  // namespace

struct TChildren::TState {
    std::vector<TChild> Children;
};

TChildren::TChildren() : State(std::make_unique<TState>()) {}

TChildren::~TChildren() {
    // All are signalled before any is waited for, so they shut down side by side.
    for (size_t k = 0; k < State->Children.size(); ++k) Stop(k, SIGTERM);
    for (auto& child : State->Children) {
        // The read ends close before the wait: a child blocked on a full pipe would otherwise
        // never get to its end.
        CloseStream(child.Streams[0]);
        CloseStream(child.Streams[1]);
        int status = 0;
        if (!child.Ended && child.Pid > 0) ::waitpid(child.Pid, &status, 0);
    }
}

size_t TChildren::Start(const std::u16string& program, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (!OpenPipe(out)) return SIZE_MAX;
    if (!OpenPipe(err)) {
        const int code = errno;
        ::close(out[0]);
        ::close(out[1]);
        // The closes above may change errno, which has to tell why the pipe failed.
        errno = code;
        return SIZE_MAX;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 do not carry close-on-exec, so 1 and 2 survive the exec while the
    // original ends vanish.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    // The pointers lead into args, which outlives the spawn call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string path = Utf16ToUtf8(program);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // posix_spawn returns its error number instead of setting errno, hence the copy into errno
    // below.
    if (failed != 0) {
        ::close(out[0]);
        ::close(err[0]);
        errno = failed;
        return SIZE_MAX;
    }
    TChild& child = State->Children.emplace_back();
    child.Pid = pid;
    child.Streams[0] = out[0];
    child.Streams[1] = err[0];
    return State->Children.size() - 1;
}

std::vector<TChildOutput> TChildren::Wait(uint32_t timeoutMs) {
    std::vector<TChildOutput> came;
    std::vector<pollfd> polled;
    std::vector<std::pair<size_t, int>> owners;  // child, stream slot
    bool reaping = false;                         // a child whose streams ended has not been waited for
    for (size_t k = 0; k < State->Children.size(); ++k) {
        const TChild& child = State->Children[k];
        if (child.Ended) continue;
        for (int s = 0; s < 2; ++s)
            if (child.Streams[s] >= 0) {
                polled.push_back({child.Streams[s], POLLIN, 0});
                owners.emplace_back(k, s);
            }
        reaping = reaping || (child.Streams[0] < 0 && child.Streams[1] < 0);
    }
    // No pipe is left to wake poll when such a child exits, so it looks again after 10 ms instead
    // of sleeping out a long timeout. The cap keeps a huge value from turning negative, which poll
    // takes as forever.
    const int timeout = reaping ? 10 : static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX));
    if (::poll(polled.data(), polled.size(), timeout) < 0) return came;  // a signal: the caller looks
    for (size_t p = 0; p < polled.size(); ++p) {
        if (polled[p].revents == 0) continue;
        TChild& child = State->Children[owners[p].first];
        int& fd = child.Streams[owners[p].second];
        char buffer[65536];
        // One read per stream and call; what exceeds the buffer stays in the pipe and wakes the
        // next poll at once.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            came.push_back({owners[p].first, owners[p].second + 1, std::string(buffer, static_cast<size_t>(n)), 0});
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            CloseStream(fd);
    }
    for (size_t k = 0; k < State->Children.size(); ++k) {
        TChild& child = State->Children[k];
        if (child.Ended || child.Streams[0] >= 0 || child.Streams[1] >= 0) continue;
        int status = 0;
        // WNOHANG: a child may close both streams and run on; it is then tried again at the next
        // call.
        if (::waitpid(child.Pid, &status, WNOHANG) != child.Pid) continue;
        child.Ended = true;
        came.push_back({k, 0, "", ExitOf(status)});
    }
    return came;
}

void TChildren::Stop(size_t child, int signal) {
    if (child >= State->Children.size()) return;
    const TChild& c = State->Children[child];
    // Once reaped, the process number may belong to another process, so only a child not yet Ended
    // is signalled.
    if (!c.Ended && c.Pid > 0) ::kill(c.Pid, signal);
}

size_t TChildren::Running() const {
    size_t running = 0;
    for (const auto& child : State->Children) running += child.Ended ? 0 : 1;
    return running;
}

size_t ChildrenAllowed(size_t wanted, size_t streamsEach, std::string& why) {
    why.clear();
    constexpr rlim_t OwnFiles = 64;  // standard streams, the site file, the schedules read to check them
    size_t allowed = wanted;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t needed = OwnFiles + static_cast<rlim_t>(wanted * streamsEach);
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
            // Only the soft limit is raised, no further than needed and never above the hard one.
            files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(needed, files.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
            // With 100 wanted, 2 streams each and a hard limit of 128, 264 files are needed and
            // (128 - 64) / 2 = 32 children are allowed.
            allowed = files.rlim_cur > OwnFiles ? static_cast<size_t>((files.rlim_cur - OwnFiles) / streamsEach) : 0;
            why = "this program may hold " + std::to_string(files.rlim_cur) + " files open (ulimit -n; at most " +
                  std::to_string(files.rlim_max) + " without root), " + std::to_string(streamsEach) +
                  " for each line, so at most " + std::to_string(allowed) + " lines at once";
        }
    }
    rlimit processes{};
    constexpr rlim_t OtherProcesses = 32;  // the user's shell, this program and what else runs
    if (::getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY &&
        processes.rlim_cur < OtherProcesses + wanted) {
        const size_t byProcesses =
            processes.rlim_cur > OtherProcesses ? static_cast<size_t>(processes.rlim_cur - OtherProcesses) : 0;
        // The tighter limit wins, and why names that one alone: a limit of 50 processes leaves 18,
        // which replaces the 32 above.
        if (byProcesses < allowed) {
            allowed = byProcesses;
            why = "this user may run " + std::to_string(processes.rlim_cur) + " processes (ulimit -u), one for " +
                  "each line and " + std::to_string(OtherProcesses) + " kept for the rest, so at most " +
                  std::to_string(allowed) + " lines at once";
        }
    }
    return allowed;
}

}  // namespace platform
