// One send log, several senders at once (two dov send on two ports, pointed at
// the same SendLog.Dat). Every piece of whole lines is appended under the
// log's lock, held for that append alone; a sender whose next line finds
// another's after its own last one repeats its transfer's timestamp line, and
// dov log tells each transfer whole again, broadcasts begun in the same
// second included.
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "dov_in_process.h"
#include "fixture.h"
#include "doubles/fake_clock.h"
#include "platform/files.h"
#include "pty_device.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class SendLogSenders : public FreshState {
protected:
    std::string LogPath() const { return (dir / "SendLog.Dat").string(); }
    std::string Log() const { return std::filesystem::exists(dir / "SendLog.Dat") ? FileBytes("SendLog.Dat") : ""; }
};

// The lock as another sender holds it while it appends a line.
class THeldLog {
public:
    explicit THeldLog(const std::string& path) : Fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666)) {
        EXPECT_GE(Fd, 0);
        EXPECT_EQ(::flock(Fd, LOCK_EX), 0);
    }
    ~THeldLog() { Release(); }
    void Append(const std::string& bytes) { EXPECT_EQ(::write(Fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void Release() {
        if (Fd >= 0) ::close(Fd);
        Fd = -1;
    }

private:
    int Fd;
};

TEST_F(SendLogSenders, ALineWaitsForTheLockAndLandsAfterWhatTheHolderWrote) {
    PutFile("SendLog.Dat", "20261221 101500\r\n");
    THeldLog other(LogPath());
    std::atomic<bool> done{false};
    std::thread sender([&] {
        unit_File::WriteSendLog(u"20261221 101501");
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done) << "the line was appended while another sender held the log";
    other.Append(" 02,FF,\r\n");
    other.Release();
    sender.join();
    EXPECT_EQ(Log(), "20261221 101500\r\n 02,FF,\r\n20261221 101501\r\n");
}

TEST_F(SendLogSenders, ATransfersTimestampGoesInWithItsFirstFrameLineAsOnePiece) {
    unit_File::SendLogTransferBegin(u"20261221 101500");
    EXPECT_FALSE(std::filesystem::exists(dir / "SendLog.Dat")) << "the timestamp line stood alone";
    // Another sender holds the log as this transfer's first frame line comes.
    THeldLog other(LogPath());
    std::atomic<bool> done{false};
    std::thread sender([&] {
        unit_File::SendLogFrame(u" 02,AA,");
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done) << "the line was appended while another sender held the log";
    other.Append("20261221 101500\r\n 02,BB,\r\n");
    other.Release();
    sender.join();
    unit_File::SendLogFrame(u" 02,AC,");
    // Another sender's piece after this transfer's last line: its timestamp comes again.
    ASSERT_TRUE(platform::FileAppend(unit_File::Utf8ToText(LogPath()), "20261221 101501\r\n 02,CC,\r\n"));
    unit_File::SendLogFrame(u" 02,AD,");
    EXPECT_EQ(Log(),
              "20261221 101500\r\n 02,BB,\r\n"
              "20261221 101500\r\n 02,AA,\r\n 02,AC,\r\n"
              "20261221 101501\r\n 02,CC,\r\n"
              "20261221 101500\r\n 02,AD,\r\n");
}

// A wait for the lock asks the wait set between tries; giving up appends nothing.
TEST_F(SendLogSenders, AWaitThatGivesUpLeavesTheLogAsTheHolderLeftIt) {
    PutFile("SendLog.Dat", "20261221 101500\r\n");
    THeldLog other(LogPath());
    std::vector<uint32_t> asked;
    unit_File::SetSendLogWait([&asked](uint32_t waited) {
        asked.push_back(waited);
        return waited < 100;
    });
    EXPECT_FALSE(unit_File::SendLogFree(u" 02,AA,"));
    ASSERT_GE(asked.size(), 3u) << "the lock was not tried again";
    EXPECT_GE(asked.back(), 100u);
    unit_File::SendLogTransferBegin(u"20261221 101501");
    try {
        unit_File::SendLogFrame(u" 02,AA,");
        ADD_FAILURE() << "a line was appended while another program held the log";
    } catch (const unit_File::EInOutError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(LogPath()), std::string::npos) << message;
        EXPECT_NE(message.find("another program holds it"), std::string::npos) << message;
    }
    other.Release();
    EXPECT_EQ(Log(), "20261221 101500\r\n");
    // Once it is free the wait is not asked at all.
    asked.clear();
    EXPECT_TRUE(unit_File::SendLogFree(u" 02,AA,"));
    unit_File::SendLogFrame(u" 02,AA,");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(Log(), "20261221 101500\r\n20261221 101501\r\n 02,AA,\r\n");
}

// ------------------------------------------------------------- senders at once

// Several dov send at once, each a child process of its own with its own
// pseudo-terminal, device and fake clock. They take turns at every pause or
// reply wait, strictly round, so that their lines interleave as closely as
// they can: every line of one finds another's before it.
struct TTurns {
    std::atomic<int> Turn;
    std::atomic<int> Live[8];
};

struct TSendersCase {
    const char* Name;
    int Senders;
    bool Addressed;
    // Whether the log can tell them apart: three broadcasts of one second
    // that take turns line by line cannot be (each piece fits two of them).
    bool Apart;
};

const TSendersCase SendersCases[] = {
    {"two broadcasts at once", 2, false, true},
    {"three broadcasts at once", 3, false, false},
    {"two addressed transfers at once", 2, true, true},
    {"three addressed transfers at once", 3, true, true},
};

void PrintTo(const TSendersCase& c, std::ostream* os) { *os << c.Name; }

class SendLogSendersAtOnce : public SendLogSenders, public ::testing::WithParamInterface<TSendersCase> {};

// Schedule k: the first entry of every block at k+1 hours and the block's
// number of minutes, so that each frame tells whose and which it is.
std::string ScheduleOf(int k) {
    std::string text;
    for (int i = 0; i < 255; ++i) {
        char line[64];
        if (i % 17 == 0) std::snprintf(line, sizeof line, "PC,001,%02d,%02d,00,00\r\n", k + 1, i / 17);
        else std::snprintf(line, sizeof line, ",,,,,\r\n");
        text += line;
    }
    return text;
}
std::string EntryOf(int k, int block) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "PC %02d:%02d:00.00", k + 1, block);
    return entry;
}
uint16_t StationOf(int k, bool addressed) { return addressed ? static_cast<uint16_t>(0x0101 * (k + 1)) : 0xFFFF; }

// The child: one dov send, taking its turn at every wait; its exit code.
int RunSender(int k, int senders, TTurns& turns, const std::filesystem::path& dir, bool addressed) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    platform::FakeClockStart(1000);
    TPty pty;
    TScriptedDevice device(pty);
    device.Answer = [](int) { return TScriptedDevice::TReply{{0x06}, 20}; };
    const auto next = [&] {
        for (int step = 1; step <= senders; ++step) {
            const int other = (k + step) % senders;
            if (turns.Live[other]) return other;
        }
        return k;
    };
    platform::FakeClockOnWait([&] {
        device.Look();
        turns.Turn = next();
        while (turns.Turn != k) std::this_thread::sleep_for(200us);
    });
    while (turns.Turn != k) std::this_thread::sleep_for(200us);
    std::vector<std::string> args{"dov", "send", (dir / ("Plan" + std::to_string(k) + ".DOV")).string(), "--unchecked", "--port",
                                  pty.Path, "--log", (dir / "SendLog.Dat").string()};
    if (addressed) args.insert(args.end(), {"--station", unit_File::HexText(StationOf(k, true), 4)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    const int code = dov::Main(static_cast<int>(argv.size()), argv.data());
    turns.Live[k] = 0;
    turns.Turn = next();
    return code;
}

TEST_P(SendLogSendersAtOnce, DovLogTellsEachTransferWholeWithItsOwnFrames) {
    const TSendersCase& c = GetParam();
    for (int k = 0; k < c.Senders; ++k) PutFile("Plan" + std::to_string(k) + ".DOV", ScheduleOf(k));
    auto* turns = static_cast<TTurns*>(
        ::mmap(nullptr, sizeof(TTurns), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(turns, MAP_FAILED);
    turns->Turn = 0;
    for (int k = 0; k < c.Senders; ++k) turns->Live[k] = 1;
    std::vector<pid_t> children;
    for (int k = 0; k < c.Senders; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(RunSender(k, c.Senders, *turns, dir, c.Addressed));
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        for (int i = 0; i < 3000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "a sender did not end";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a sender failed: status " << status;
    }
    ::munmap(turns, sizeof(TTurns));

    // The senders' lines did interleave: more timestamp lines than transfers.
    size_t stamps = 0;
    for (const auto& line : TextLines(Log())) stamps += line.size() == 15;
    EXPECT_GT(stamps, static_cast<size_t>(c.Senders)) << "the senders did not write at the same time:\n" << Log();

    const TDovRun run = RunDovInProcess({"log", LogPath(), "--json"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    const json doc = json::parse(run.Out);
    if (!c.Apart) {
        // Senders begun in the same second are told together, saying so; one the
        // clock's next second parted from the others (a busy machine) is told
        // apart. The senders take turns, so their first lines are the log's first
        // timestamp lines, one each. Every sender's every frame is told once.
        std::map<std::string, size_t> begunIn;
        int counted = 0;
        for (const auto& line : TextLines(Log()))
            if (line.size() == 15 && counted++ < c.Senders) ++begunIn[line];
        ASSERT_EQ(doc.at("transfers").size(), begunIn.size()) << Log();
        std::vector<std::string> entries;
        for (const json& t : doc.at("transfers")) {
            const size_t together = begunIn[t.at("timestamp").get<std::string>()];
            if (together > 1) {
                ASSERT_FALSE(t.at("uncertain").is_null()) << t.dump();
                EXPECT_EQ(t.at("uncertain").at("transfers").size(), together);
            } else {
                EXPECT_TRUE(t.at("uncertain").is_null()) << t.dump();
            }
            EXPECT_EQ(t.at("frames").size(), 15 * together);
            for (const auto& f : t.at("frames")) entries.push_back(f.at("entries").at(0).at("entry"));
        }
        ASSERT_EQ(entries.size(), static_cast<size_t>(15 * c.Senders));
        for (int k = 0; k < c.Senders; ++k)
            for (int b = 0; b < 15; ++b)
                EXPECT_EQ(std::count(entries.begin(), entries.end(), EntryOf(k, b)), 1) << k << " " << b;
        return;
    }
    ASSERT_EQ(doc.at("transfers").size(), static_cast<size_t>(c.Senders)) << Log();
    // Each transfer: one station, blocks 0 to 14, and exactly its sender's frames.
    std::vector<bool> found(static_cast<size_t>(c.Senders), false);
    for (const auto& t : doc.at("transfers")) {
        ASSERT_EQ(t.at("frames").size(), 15u) << t.dump();
        std::vector<int> blocks;
        for (int b = 0; b < 15; ++b) blocks.push_back(b);
        EXPECT_EQ(t.at("blocks").get<std::vector<int>>(), blocks);
        const std::string firstEntry = t.at("frames").at(0).at("entries").at(0).at("entry");
        int k = -1;
        for (int s = 0; s < c.Senders; ++s)
            if (firstEntry == EntryOf(s, 0)) k = s;
        ASSERT_GE(k, 0) << firstEntry;
        found[static_cast<size_t>(k)] = true;
        EXPECT_EQ(t.at("stations"), json::array({unit_File::HexText(StationOf(k, c.Addressed), 4)})) << t.dump();
        for (int b = 0; b < 15; ++b) {
            const json& f = t.at("frames").at(static_cast<size_t>(b));
            EXPECT_TRUE(f.at("ok").get<bool>()) << f.dump();
            ASSERT_EQ(f.at("entries").size(), 1u) << f.dump();
            EXPECT_EQ(f.at("entries").at(0).at("entry"), EntryOf(k, b))
                << "block " << b << " of sender " << k << "'s transfer is another sender's";
        }
    }
    for (int k = 0; k < c.Senders; ++k) EXPECT_TRUE(found[static_cast<size_t>(k)]) << "sender " << k << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Rows, SendLogSendersAtOnce, ::testing::ValuesIn(SendersCases),
                         [](const ::testing::TestParamInfo<TSendersCase>& info) { return RowName(info.param.Name); });

}  // namespace
