// One send log, several dov send at once, as integrators run them: real
// processes started together, each to a dov simulate device of its own; one
// of them stopped (SIGSTOP) at a frame for a while, the log's lock held by an
// outside flock(1), one sender ended by SIGTERM while it waits for that lock.
// No sender freezes another, every frame on every wire is in the log once,
// and dov log tells each transfer with exactly its own frames.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "fixture.h"
#include "run_program.h"
#include "text_lines.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A program of the test's own, its standard output and error going to files.
class TProcess {
public:
    TProcess(const std::vector<std::string>& args, const std::filesystem::path& out)
        : Out(out), Err(out.string() + ".err") {
        Pid = ::fork();
        if (Pid == 0) {
            const int none = ::open("/dev/null", O_RDONLY);
            const int o = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (none < 0 || o < 0 || e < 0) _exit(120);
            ::dup2(none, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<std::string> copy = args;
            std::vector<char*> argv;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            _exit(122);
        }
    }
    ~TProcess() {
        if (Pid > 0 && !Ended) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    void Signal(int signal) const { ::kill(Pid, signal); }
    // Its exit code (128 + N for signal N), or -1 when it has not ended within limit.
    int Wait(std::chrono::milliseconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(Pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(5ms);
        }
        Ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::vector<std::string> OutLines() const { return TextLines(Read(Out)); }
    std::string ErrText() const { return Read(Err); }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path Out, Err;
    pid_t Pid = -1;
    bool Ended = false;
};

// A dov simulate device for one station; the blocks it received, in order.
class TDevice {
public:
    TDevice(const std::string& station, const std::filesystem::path& dir)
        : Process({DOV_CLI, "simulate", "--station", station}, dir / ("device" + station + ".txt")) {
        for (int i = 0; i < 1000 && Path.empty(); ++i) {
            const auto lines = Process.OutLines();
            if (!lines.empty() && Process.Read(dir / ("device" + station + ".txt")).find('\n') != std::string::npos)
                Path = lines[0];
            else
                std::this_thread::sleep_for(10ms);
        }
    }
    std::vector<int> Blocks() const {
        std::vector<int> blocks;
        for (const auto& line : Process.OutLines()) {
            const auto at = line.find(": block ");
            if (line.rfind("frame ", 0) == 0 && at != std::string::npos) blocks.push_back(std::stoi(line.substr(at + 8)));
        }
        return blocks;
    }
    TProcess Process;
    std::string Path;
};

bool LockHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

template <typename TCondition>
bool WaitFor(TCondition condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SendLogIntegrators : public FreshState {};

TEST_F(SendLogIntegrators, NoSenderFreezesAnotherAndTheLogHoldsEveryFrameOnEveryWireOnce) {
    const std::string log = (dir / "SendLog.Dat").string();
    const std::string plan = (std::filesystem::path(DOV_TEST_DATA) / "mixed.DOV").string();
    TDevice one("0001", dir), two("0002", dir), three("0003", dir);
    for (const TDevice* d : {&one, &two, &three}) ASSERT_FALSE(d->Path.empty()) << "dov simulate printed no path";
    const auto sender = [&](const TDevice& device, const std::string& station) {
        return std::make_unique<TProcess>(std::vector<std::string>{DOV_CLI, "send", plan, "--unchecked", "--port",
                                                                   device.Path, "--station", station, "--log", log},
                                          dir / ("send" + station + ".txt"));
    };
    auto a = sender(one, "0001");
    auto b = sender(two, "0002");
    auto c = sender(three, "0003");

    // The second is stopped once its frame of block 3 is on the wire (before
    // or after its line: a stop between the two is the case to survive).
    ASSERT_TRUE(WaitFor([&] { return two.Blocks().size() >= 4; }, 20s)) << b->ErrText();
    b->Signal(SIGSTOP);
    const size_t oneBefore = one.Blocks().size(), threeBefore = three.Blocks().size();
    ASSERT_TRUE(WaitFor([&] { return one.Blocks().size() >= oneBefore + 2 && three.Blocks().size() >= threeBefore + 2; },
                        10s))
        << "a stopped sender froze the others";
    // Back within its reply time: it goes on where it was.
    b->Signal(SIGCONT);

    // Another program holds the log: the senders wait (no frame goes out that
    // could not be logged), say so, and take a stop at once.
    TProcess holder({"flock", log, "sleep", "4"}, dir / "flock.txt");
    ASSERT_TRUE(WaitFor([&] { return LockHeld(log); }, 5s)) << "flock did not take the log";
    std::this_thread::sleep_for(3200ms);  // past the notice after 2 s of waiting
    const size_t oneHeld = one.Blocks().size();
    c->Signal(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const int cCode = c->Wait(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s) << "SIGTERM waited for the lock";
    EXPECT_EQ(cCode, 143) << c->ErrText();
    EXPECT_TRUE(LockHeld(log)) << "the hold ended before the checks ran";
    EXPECT_NE(a->ErrText().find("waiting for the send log " + log + ": another program holds it"), std::string::npos)
        << a->ErrText();
    EXPECT_EQ(holder.Wait(10s), 0);
    ASSERT_TRUE(WaitFor([&] { return one.Blocks().size() > oneHeld; }, 5s)) << "the sender did not go on after the hold";

    EXPECT_EQ(a->Wait(), 0) << a->ErrText();
    EXPECT_EQ(b->Wait(), 0) << b->ErrText();

    // Every frame on every wire is in the log once, told with its own transfer.
    const TProgramRun run = RunDov({"log", log, "--json"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const json doc = json::parse(run.Out);
    EXPECT_TRUE(doc.at("notes").empty()) << doc.at("notes").dump();
    std::map<std::string, std::vector<int>> told;
    for (const auto& t : doc.at("transfers")) {
        EXPECT_TRUE(t.at("uncertain").is_null()) << t.dump();
        ASSERT_EQ(t.at("stations").size(), 1u) << t.dump();
        const std::string station = t.at("stations").at(0);
        EXPECT_TRUE(told.find(station) == told.end()) << "two transfers for station " << station;
        told[station] = t.at("blocks").get<std::vector<int>>();
    }
    const std::vector<int> whole{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(one.Blocks(), whole);
    EXPECT_EQ(two.Blocks(), whole);
    EXPECT_EQ(told["0001"], one.Blocks());
    EXPECT_EQ(told["0002"], two.Blocks());
    EXPECT_EQ(told["0003"], three.Blocks()) << "the sender ended by SIGTERM";
    EXPECT_LT(three.Blocks().size(), 15u);
    EXPECT_NE(c->ErrText().find("stopped: " + std::to_string(three.Blocks().size()) + " of 15 frames went out"),
              std::string::npos)
        << c->ErrText();
}

}  // namespace
