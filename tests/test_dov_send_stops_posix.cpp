// dov send stopped part-way, as a program run from a shell: by a signal (it
// runs the closing steps and says how many frames went out), or by a send log
// that cannot take another line (its own exit code once frames went out).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include <sys/stat.h>

#include "dov_in_process.h"
#include "fixture.h"
#include "doubles/fake_clock.h"
#include "pty_device.h"
#include "text_lines.h"

namespace {

using namespace std::chrono_literals;

// dov send as a child process, its standard error through a pipe (which no
// file size limit touches); fileSizeLimit, when given, is the most bytes it
// may write to any file (RLIMIT_FSIZE, as `ulimit -f` sets it).
class TDovSend {
public:
    // readerlessStdout: standard output is a pipe nobody reads (a reader that went away).
    explicit TDovSend(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = 0,
                      bool readerlessStdout = false) {
        std::vector<std::string> args{DOV_CLI, "send", "--unchecked"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        int errPipe[2];
        if (pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            const int none = ::open("/dev/null", O_RDWR);
            if (none < 0) _exit(120);
            dup2(none, 0);
            dup2(none, 1);
            int outPipe[2];
            if (readerlessStdout && (pipe(outPipe) != 0 || close(outPipe[0]) != 0 || dup2(outPipe[1], 1) < 0)) _exit(123);
            dup2(errPipe[1], 2);
            close(errPipe[0]);
            // The default actions, as a shell gives them: dov itself must keep
            // a closed pipe or a full file from ending it.
            ::signal(SIGPIPE, SIG_DFL);
            ::signal(SIGXFSZ, SIG_DFL);
            if (fileSizeLimit != 0) {
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(DOV_CLI, argv.data());
            _exit(122);
        }
        close(errPipe[1]);
        errFd_ = errPipe[0];
        fcntl(errFd_, F_SETFL, fcntl(errFd_, F_GETFL) | O_NONBLOCK);
    }
    ~TDovSend() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errFd_ >= 0) close(errFd_);
    }
    void Signal(int signal) { kill(pid_, signal); }
    // The reader of its standard error goes away, as `| head -n 2` does.
    void CloseErr() {
        TakeErr();
        close(errFd_);
        errFd_ = -1;
    }
    // Its exit code once it ended; -1 when a signal ended it, or when it had
    // not ended after a minute (then it is killed: a hang fails, never stalls).
    int Wait() {
        int status = 0;
        for (int i = 0; i < 6000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            TakeErr();
            std::this_thread::sleep_for(10ms);
        }
        if (waitpid(pid_, &status, WNOHANG) == 0) return -1;
        TakeErr();
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Err() {
        TakeErr();
        return err_;
    }
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    void TakeErr() {
        if (errFd_ < 0) return;
        char buffer[4096];
        for (ssize_t n; (n = read(errFd_, buffer, sizeof buffer)) > 0;) err_.append(buffer, static_cast<size_t>(n));
    }
    pid_t pid_ = -1;
    int errFd_ = -1;
    std::string err_;
};

// Reads the master side until at least count bytes came (or half a minute passed).
TBytes ReadAtLeast(TPty& pty, size_t count) {
    TBytes got;
    for (int i = 0; i < 3000 && got.size() < count; ++i) {
        const TBytes more = pty.Drain();
        got.insert(got.end(), more.begin(), more.end());
        if (got.size() < count) {
            pollfd p{pty.Master, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
    }
    return got;
}

termios LineSettings(const TPty& pty) {
    termios t{};
    tcgetattr(pty.Slave, &t);
    return t;
}

// The line as it was found before the transfer, and free for the next sender.
void ExpectLineGivenBack(const TPty& pty, const termios& before) {
    termios after{};
    ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the line settings were not given back";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    const platform::SerialHandle next = unit_COMM::CommPortOpen(pty.Path16());
    EXPECT_NE(next, platform::InvalidSerialHandle) << "the port stayed held";
    unit_COMM::CommPortClose(next);
}

struct TStopSignal {
    const char* Name;
    int Signal;
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TStopSignal& row, std::ostream* os) { *os << row.Name; }

const TStopSignal StopSignals[] = {
    {"Ctrl+C (SIGINT) exits 130", SIGINT}, {"kill (SIGTERM) exits 143", SIGTERM}, {"a closed terminal (SIGHUP) exits 129", SIGHUP}};

class DovSendStopped : public FreshState, public ::testing::WithParamInterface<TStopSignal> {};

TEST_P(DovSendStopped, RunsTheClosingStepsAndSaysHowManyFramesWentOut) {
    const TStopSignal& c = GetParam();
    TPty pty;
    const termios before = LineSettings(pty);
    const std::string log = (dir / "SendLog.Dat").string();
    TDovSend dov({std::string(DOV_TEST_DATA) + "/mixed.DOV", "--port", pty.Path, "--log", log});
    // Broadcast: frame 0, then its second of pause, in which the signal comes.
    TBytes wire = ReadAtLeast(pty, 79);
    ASSERT_GE(wire.size(), 79u) << "dov send sent nothing: " << dov.Err();
    dov.Signal(c.Signal);
    EXPECT_EQ(dov.Wait(), 128 + c.Signal) << dov.Err();
    const TBytes rest = pty.Drain();
    wire.insert(wire.end(), rest.begin(), rest.end());
    ASSERT_EQ(wire.size() % 79, 0u);
    const size_t frames = wire.size() / 79;
    EXPECT_LT(frames, 15u);
    const std::string err = dov.Err();
    EXPECT_NE(err.find("dov send: stopped: " + std::to_string(frames) + " of 15 frames went out\n"), std::string::npos)
        << err;
    ExpectLineGivenBack(pty, before);
    EXPECT_EQ(TextLines(TDovSend::Read(log)).size(), frames + 1) << "the log holds the timestamp and the frames sent";
}

INSTANTIATE_TEST_SUITE_P(Rows, DovSendStopped, ::testing::ValuesIn(StopSignals),
                         [](const ::testing::TestParamInfo<TStopSignal>& info) { return RowName(info.param.Name); });

struct TLogStop {
    const char* Name;
    size_t Room;  // bytes the send log may grow by before writes fail
    int Exit;
    size_t Frames;  // went out
    std::string Says;
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TLogStop& row, std::ostream* os) { *os << row.Name; }

const TLogStop LogStops[] = {
    // The timestamp (17 bytes) and two frame lines (240 each) fit; the third is cut short.
    {"after two frames went out", 17 + 2 * 240 + 100, 4, 2, "dov send: stopped: 2 of 15 frames went out\n"},
    {"at the timestamp, before any frame", 5, 1, 0, "Cannot write to the send log"},
};

class DovSendLogStop : public FreshState, public ::testing::WithParamInterface<TLogStop> {};

TEST_P(DovSendLogStop, ExitCodeSaysWhetherFramesWentOut) {
    const TLogStop& c = GetParam();
    TPty pty;
    const termios before = LineSettings(pty);
    const std::string log = (dir / "SendLog.Dat").string();
    const std::string earlier = "20261221 101500\r\n";
    PutFile("SendLog.Dat", earlier);
    TDovSend dov({std::string(DOV_TEST_DATA) + "/mixed.DOV", "--port", pty.Path, "--log", log},
                 earlier.size() + c.Room);
    EXPECT_EQ(dov.Wait(), c.Exit) << dov.Err();
    const std::string err = dov.Err();
    EXPECT_NE(err.find(c.Says), std::string::npos) << err;
    EXPECT_NE(err.find(log), std::string::npos) << "the error names the send log: " << err;
    EXPECT_EQ(pty.Drain().size(), c.Frames * 79);
    // Whole lines only: the one that did not fit is not there at all.
    const std::string after = TDovSend::Read(log);
    EXPECT_EQ(after.size(), earlier.size() + (c.Frames == 0 ? 0 : 17 + c.Frames * 240)) << after;
    ExpectLineGivenBack(pty, before);
}

INSTANTIATE_TEST_SUITE_P(Rows, DovSendLogStop, ::testing::ValuesIn(LogStops),
                         [](const ::testing::TestParamInfo<TLogStop>& info) { return RowName(info.param.Name); });

// ------------------------------------------------------------- pipes

class DovSendPipes : public FreshState {};

TEST_F(DovSendPipes, AStandardErrorWhoseReaderWentAwayDoesNotStopTheTransfer) {
    TPty pty;
    const termios before = LineSettings(pty);
    const std::string log = (dir / "SendLog.Dat").string();
    TDovSend dov({std::string(DOV_TEST_DATA) + "/mixed.DOV", "--port", pty.Path, "--log", log});
    TBytes wire = ReadAtLeast(pty, 79);
    ASSERT_GE(wire.size(), 79u) << "dov send sent nothing: " << dov.Err();
    dov.CloseErr();  // the progress of the next frames goes to a pipe nobody reads
    const TBytes more = ReadAtLeast(pty, 2 * 79);
    wire.insert(wire.end(), more.begin(), more.end());
    ASSERT_GE(wire.size(), 3 * 79u) << "the transfer ended when its progress could not be written";
    dov.Signal(SIGINT);
    EXPECT_EQ(dov.Wait(), 130) << "not the transfer's own exit code (141 is SIGPIPE)";
    const TBytes rest = pty.Drain();
    wire.insert(wire.end(), rest.begin(), rest.end());
    ExpectLineGivenBack(pty, before);
    EXPECT_EQ(TextLines(TDovSend::Read(log)).size(), wire.size() / 79 + 1);
}

TEST_F(DovSendPipes, AStandardOutputWhoseReaderWentAwayKeepsTheTransfersExitCode) {
    TPty pty;  // no device answers: Send Error after frame 0, then the summary to the closed pipe
    TDovSend dov({std::string(DOV_TEST_DATA) + "/mixed.DOV", "--port", pty.Path, "--station", "0001", "--log",
                  (dir / "SendLog.Dat").string(), "--json"},
                 0, true);
    EXPECT_EQ(dov.Wait(), 2) << "not the transfer's exit code (141 is SIGPIPE): " << dov.Err();
    EXPECT_NE(dov.Err().find("Send Error"), std::string::npos) << dov.Err();
}

TEST_F(DovSendPipes, ALogPipeWhoseReaderWentAwayIsALogFailure) {
    TPty pty;
    const termios before = LineSettings(pty);
    const std::string fifo = (dir / "SendLog.pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Close-on-exec: dov must not hold a reader of its own.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    TDovSend dov({std::string(DOV_TEST_DATA) + "/mixed.DOV", "--port", pty.Path, "--log", fifo});
    // The timestamp and frame 0 come through the pipe; then its reader goes.
    std::string got;
    for (int i = 0; i < 3000 && got.size() < 17 + 240; ++i) {
        char buffer[512];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        else std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(got.size(), 17u + 240u) << dov.Err();
    ::close(reader);
    EXPECT_EQ(dov.Wait(), 4) << dov.Err();
    const std::string err = dov.Err();
    EXPECT_NE(err.find("Cannot write to the send log " + fifo), std::string::npos) << err;
    EXPECT_NE(err.find("dov send: stopped: 1 of 15 frames went out\n"), std::string::npos) << err;
    EXPECT_EQ(pty.Drain().size(), 79u) << "a frame went out that the log did not take";
    ExpectLineGivenBack(pty, before);
}

// Ctrl+C, SIGTERM or SIGHUP while dov send waits for the send log's lock
// (another program holds it, here flock(1) as `flock SendLog.Dat sleep 60`
// would): the wait ends within a second, the lock still held, with the
// signal's exit code and the line given back; no frame went out, and the log
// holds nothing, not even a timestamp line.
TEST_F(DovSendPipes, CtrlCWhileWaitingForTheSendLogsLockStopsWith130) {
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        TPty pty;
        const termios before = LineSettings(pty);
        const std::string log = (dir / "SendLog.Dat").string();
        PutFile("SendLog.Dat", "");
        const int holder = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        TDovSend dov({std::string(DOV_TEST_DATA) + "/mixed.DOV", "--port", pty.Path, "--log", log});
        // It has set up the line (its stop signals caught by then) and waits before frame 0.
        for (int i = 0; i < 1000 && LineSettings(pty).c_lflag == before.c_lflag; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_NE(LineSettings(pty).c_lflag, before.c_lflag) << "dov send did not open the port: " << dov.Err();
        std::this_thread::sleep_for(100ms);
        const auto signalled = std::chrono::steady_clock::now();
        dov.Signal(signal);
        EXPECT_EQ(dov.Wait(), code) << dov.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s) << "the stop waited for the lock";
        ::close(holder);
        EXPECT_TRUE(pty.Drain().empty()) << "a frame went out while the log was held";
        const std::string err = dov.Err();
        EXPECT_EQ(err.find("Interrupted system call"), std::string::npos) << err;
        EXPECT_EQ(TDovSend::Read(log), "") << "a line was written past the holder's lock";
        EXPECT_NE(err.find("dov send: stopped: 0 of 15 frames went out\n"), std::string::npos) << err;
        ExpectLineGivenBack(pty, before);
    }
}

// ------------------------------------------------------------- a stop at the end

// Ctrl+C at a moment of the fake clock after a frame went out: one outcome,
// whichever way the moment falls. Once the 15th frame is out (and, addressed,
// its reply in) the transfer is sent.
struct TLastStop {
    const char* Name;
    bool Addressed;
    int AtFrame;         // the stop comes after this frame (0 to 14) went out
    uint32_t StopAfterMs;
    uint32_t ReplyAfterMs;  // each frame's reply, after the frame went out
    int Code;
    std::string Says;  // on standard output (0) or standard error
};

const TLastStop LastStops[] = {
    {"the 15th reply came, then Ctrl+C while it is gathered", true, 14, 100, 20, 0,
     "station 0001: 15 of 15 frames answered, sent\n"},
    {"Ctrl+C in the pause after the 15th reply", true, 14, 550, 20, 0, "station 0001: 15 of 15 frames answered, sent\n"},
    {"Ctrl+C before the 15th reply came", true, 14, 100, 2000, 130, "dov send: stopped: 15 of 15 frames went out\n"},
    {"Ctrl+C before the 14th reply came", true, 13, 100, 2000, 130, "dov send: stopped: 14 of 15 frames went out\n"},
    {"Ctrl+C in the pause after the 15th broadcast frame", false, 14, 500, 0, 0, "15 frames sent to "},
    {"Ctrl+C in the pause after the 14th broadcast frame", false, 13, 500, 0, 130,
     "dov send: stopped: 14 of 15 frames went out\n"},
};

void PrintTo(const TLastStop& row, std::ostream* os) { *os << row.Name; }

class DovSendLastStop : public FreshState, public ::testing::WithParamInterface<TLastStop> {
protected:
    void TearDown() override {
        platform::FakeClockStop();
        FreshState::TearDown();
    }
};

TEST_P(DovSendLastStop, GivesOneOutcome) {
    const TLastStop& c = GetParam();
    platform::FakeClockStart(5000);
    TPty pty;
    TScriptedDevice device(pty);
    device.Answer = [&c](int) { return TScriptedDevice::TReply{{0x06}, c.ReplyAfterMs}; };
    device.OnFrame = [&c](int frame) {
        if (frame == c.AtFrame) platform::FakeClockAt(platform::GetTickCount() + c.StopAfterMs, [] { ::raise(SIGINT); });
    };
    std::vector<std::string> args{"send", std::string(DOV_TEST_DATA) + "/mixed.DOV", "--unchecked", "--port", pty.Path, "--log",
                                  (dir / "SendLog.Dat").string()};
    if (c.Addressed) args.insert(args.end(), {"--station", "0001"});
    const TDovRun run = RunDovInProcess(args);
    EXPECT_EQ(run.Code, c.Code) << run.Err;
    const std::string& said = c.Code == 0 ? run.Out : run.Err;
    EXPECT_NE(said.find(c.Says), std::string::npos) << "stdout: " << run.Out << "stderr: " << run.Err;
    EXPECT_EQ(device.Frames.size(), static_cast<size_t>(c.AtFrame + 1));
}

INSTANTIATE_TEST_SUITE_P(Rows, DovSendLastStop, ::testing::ValuesIn(LastStops),
                         [](const ::testing::TestParamInfo<TLastStop>& info) { return RowName(info.param.Name); });

}  // namespace
