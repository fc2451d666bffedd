// The terminal on POSIX: isatty, openpty and signal handlers.
#include "platform/terminal.h"
#include "platform/natural_order.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <fstream>

#include "platform/utf8.h"

namespace platform {

namespace {

// The signal number itself, 0 for no request. The handler only stores it, in a type a handler may
// write; the real work is left to code that asks TerminationRequested().
volatile std::sig_atomic_t Terminating = 0;

// The first signal wins: a second Ctrl+C while closing does not change the code.
void OnTerminationSignal(int signal) {
    if (Terminating == 0) Terminating = signal;
}

constexpr int TerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Announcements live in a folder only this user can write: $XDG_RUNTIME_DIR/dov-ii,
// else /tmp/dov-ii-UID. One file per simulator process, named by its process id,
// holding its line's path. A folder another user could write is not used.
std::string AnnouncementFolder(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime == '/' ? std::string(runtime) + "/dov-ii"
                                                          : "/tmp/dov-ii-" + std::to_string(getuid());
    // The result is ignored because the folder may exist already; the check below decides. lstat()
    // does not follow links, so a symbolic link to a folder is refused too. An empty string tells
    // the caller not to use the folder.
    if (create) mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return folder;
}

std::string Announced;  // this process's announcement file

bool IsPseudoTerminalPath(const std::string& path) {
    // 9 is the length of "/dev/pts/": the bare prefix is refused, "/dev/pts/12" passes the digit
    // check and "/dev/pts/ptmx" does not. The path must also still exist as a character device.
    if (path.rfind("/dev/pts/", 0) != 0 || path.size() == 9) return false;
    for (size_t i = 9; i < path.size(); ++i)
        if (path[i] < '0' || path[i] > '9') return false;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

void StandardOutputToParentConsole() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool PseudoTerminalsExist() { return true; }

bool PseudoTerminalOpen(TPseudoTerminal& pty) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    termios t{};
    // Raw mode turns off echo, line editing and newline translation, so bytes pass unchanged. With
    // VMIN and VTIME 0 a read on the slave side returns at once, even with nothing to read.
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &t);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // PseudoTerminalWrite needs O_NONBLOCK to see a full line as EAGAIN instead of hanging in
    // write().
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    pty.Master = master;
    pty.Slave = slave;
    pty.SlavePath = Utf8ToUtf16(name);
    return true;
}

bool PseudoTerminalRead(const TPseudoTerminal& pty, uint8_t* buffer, size_t size, uint32_t timeoutMs, size_t& got) {
    got = 0;
    pollfd p{static_cast<int>(pty.Master), POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeoutMs));
    if (ready < 0) return errno == EINTR;  // a signal: the caller looks at the request
    if (ready == 0) return true;
    const ssize_t n = read(static_cast<int>(pty.Master), buffer, size);
    if (n > 0) {
        got = static_cast<size_t>(n);
        return true;
    }
    // EAGAIN and EINTR count as no data yet, with got still 0; end of file or any other error
    // means the line failed.
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

// Loops over partial writes until count bytes are out. Each time the line is full it waits up to a
// second for room; a time-out, or a signal during that wait, gives false with some bytes perhaps
// already written.
bool PseudoTerminalWrite(const TPseudoTerminal& pty, const uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(static_cast<int>(pty.Master), data + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{static_cast<int>(pty.Master), POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

void PseudoTerminalClose(TPseudoTerminal& pty) {
    if (pty.Master >= 0) close(static_cast<int>(pty.Master));
    if (pty.Slave >= 0) close(static_cast<int>(pty.Slave));
    pty.Master = pty.Slave = -1;
}

bool PseudoTerminalLink(const TPseudoTerminal& pty, const std::u16string& path) {
    const std::string link = Utf16ToUtf8(path);
    const std::string target = Utf16ToUtf8(pty.SlavePath);
    // lstat() looks at the link itself and stat() at what it leads to, so a name is freed only
    // when it is a link whose target does not exist. symlink() does not replace an existing path,
    // which keeps files and live links.
    struct stat st {};
    // A link whose line is gone is a killed simulator's: take its name.
    if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(link.c_str(), &st) != 0 && errno == ENOENT)
        unlink(link.c_str());
    return symlink(target.c_str(), link.c_str()) == 0;
}

void PseudoTerminalUnlink(const TPseudoTerminal& pty, const std::u16string& path) {
    const std::string link = Utf16ToUtf8(path);
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink() adds no terminating zero, hence the length. The comparison spares a link that now
    // leads to another line.
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == Utf16ToUtf8(pty.SlavePath)) unlink(link.c_str());
}

void WriteSignalsIgnore() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void TerminationRequestCatch() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
    for (const int signal : TerminationSignals) sigaction(signal, &action, nullptr);
}

void TerminationRequestRelease() {
    // The handlers go first: in the other order, a signal in between would leave a request set
    // after the release.
    for (const int signal : TerminationSignals) std::signal(signal, SIG_DFL);
    Terminating = 0;
}

bool TerminationRequested() { return Terminating != 0; }

int TerminationSignal() { return Terminating; }

bool PseudoTerminalAnnounce(const TPseudoTerminal& pty) {
    const std::string folder = AnnouncementFolder(true);
    if (folder.empty()) return false;
    const std::string file = folder + "/" + std::to_string(getpid());
    // Truncation replaces a file left by an earlier process with the same id. The flush shows a
    // failed open as well as a failed write, and Announced is set only after it succeeds.
    std::ofstream out(file, std::ios::trunc);
    out << Utf16ToUtf8(pty.SlavePath) << "\n";
    if (!out.flush()) return false;
    Announced = file;
    return true;
}

void PseudoTerminalWithdraw() {
    if (!Announced.empty()) unlink(Announced.c_str());
    Announced.clear();
}

std::vector<std::string> AnnouncedPseudoTerminals() {
    std::vector<std::string> names;
    const std::string folder = AnnouncementFolder(false);
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        // Skips names that are not wholly a positive number, such as "." and "..". The sign
        // matters too, since kill() takes 0 or a negative id as a process group.
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        // A simulator that ended without withdrawing (killed) leaves a stale file.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) continue;
        std::ifstream in(folder + "/" + entry->d_name);
        std::string path;
        if (std::getline(in, path) && IsPseudoTerminalPath(path)) names.push_back("DOV II simulator (" + path + ")");
    }
    closedir(dir);
    // readdir() returns the entries in no set order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalOrderBefore(a, b); });
    return names;
}

}  // namespace platform

