// dov send against network servers that misbehave as sites' servers do: one
// that floods and never reads, one that sends without pause, one whose words
// before closing look like a reply, a host name with an address that never
// answers; and socket://, pyserial's spelling of a raw port.
#include <sys/wait.h>

#include "misbehaving_servers.h"
#include "network_fixture.h"

namespace {

// Telnet command bytes: IAC opens a command, and DO asks the peer to switch on the option whose
// number follows.
constexpr uint8_t IAC = 255, DO = 253;

// A telnet server that asks an option no client takes, again and again, and reads nothing.
void FloodOptionsNeverRead(int c, const std::atomic<bool>& stopping) {
    // With a small receive buffer and no reads on this side, the client's answers soon fill the
    // connection, so its writes stall early in the test.
    const int small = 1024;
    setsockopt(c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<uint8_t> requests;
    // Each request is three bytes, so one pass of the loop below sends 4096 * 3 = 12288 bytes.
    for (int i = 0; i < 4096; ++i) requests.insert(requests.end(), {IAC, DO, 98});
    while (!stopping && TMisbehavingServer::SendAll(c, requests.data(), requests.size(), stopping)) {
    }
}

// A raw server that sends bytes without pause, reading what comes.
void Flood(TMisbehavingServer& server, int c, const std::atomic<bool>& stopping) {
    const std::vector<uint8_t> bytes(65536, 0x55);
    // Reading comes first in each round so that the client's frames are drained and its writes do
    // not stall; a false from either call ends the flood.
    while (!stopping && server.Read(c) && TMisbehavingServer::SendAll(c, bytes.data(), bytes.size(), stopping)) {
    }
}

// dov started as its own process, its standard error into a file.
pid_t StartDov(const std::vector<std::string>& args, const std::string& errPath) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        dup2(err, 2);
        dup2(null, 1);
        // execv wants a null-terminated array of char pointers. They point into args, which stays
        // alive in the child until the new program replaces it.
        std::vector<char*> argv{const_cast<char*>("dov")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(DOV_CLI, argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and the buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    // The caller owns the child and must reap it with waitpid.
    return pid;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(NetworkPorts, AServerThatFloodsTheNegotiationAndNeverReadsEndsTheRunWithExit3) {
    TMisbehavingServer server(FloodOptionsNeverRead);
    const TDovRun run = RunPaced({"send", Schedule, "--unchecked", "--port", server.Address("rfc2217"), "--log", Log()});
    EXPECT_EQ(run.Code, 3) << run.Err;
    EXPECT_EQ(run.Err, "dov send: Cannot open port " + server.Address("rfc2217") +
                           ": the server reads nothing of what is sent: it took no byte for 5 s.\n");
    // The port never opened, so the run must leave no log behind.
    EXPECT_FALSE(std::filesystem::exists(Log()));
}

TEST_F(NetworkPorts, AStopEndsEveryWaitOnAServerThatFloodsAndNeverReadsWithinASecond) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TMisbehavingServer server(FloodOptionsNeverRead);
        const std::string err = (dir / "err.txt").string();
        const pid_t pid = StartDov({"send", Schedule, "--unchecked", "--port", server.Address("rfc2217"), "--log", Log()}, err);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(1500ms);  // deep in the negotiation
        kill(pid, signal);
        const auto stopped = std::chrono::steady_clock::now();
        // waitpid with WNOHANG returns 0 while the child still runs, so this polls every 10 ms and
        // gives up after 5 s.
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - stopped < 5s)
            std::this_thread::sleep_for(10ms);
        if (ended == 0) {
            // A child that ignored the signal is killed and reaped here, because FAIL leaves the
            // test at once and would otherwise leave it running.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "still running 5 s after the signal";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1000ms);
        // The program must catch the signal and exit by itself; a death by the signal would fail
        // here. The code is then 128 + 15 = 143 for SIGTERM and 128 + 2 = 130 for SIGINT.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(FileText(err), "dov send: stopped: 0 of 15 frames went out\n");
    }
}

TEST_F(NetworkPorts, AServerThatSendsWithoutPauseKeepsThePacingAndItsBytesAreCappedAndSaid) {
    // The handler needs the server that is still being constructed. It captures this pointer by
    // reference and follows it only once a client connects, which happens after the assignment
    // below.
    TMisbehavingServer* self = nullptr;
    TMisbehavingServer server([&](int c, const std::atomic<bool>& stopping) { Flood(*self, c, stopping); });
    self = &server;
    unit_Transfer::InitUnitTransfer();
    unit_COMM::CommSetLineDefaults();
    // Both rounds share the units' state, set up once above. Broadcast runs first, and the style
    // click comes only in the second round, so the order matters.
    for (const bool addressed : {false, true}) {
        SCOPED_TRACE(addressed ? "addressed" : "broadcast");
        struct TNoticeView : TRecordingView {
            void PortNotice(const std::u16string& text) override { Notices.push_back(text); }
            std::vector<std::u16string> Notices;
        } view;
        view.Port = unit_File::Utf8ToText(server.Address("tcp"));
        if (addressed) {
            unit_Transfer::btn_SendStyleClick(view);
            view.SetStation(u"0001");
        }
        StartPacedClock();
        std::vector<uint32_t> frameAt;
        // Notes the fake time at each call; the check for 15 entries below ties one call to each
        // frame.
        view.OnProcessMessages = [&](int) { frameAt.push_back(platform::GetTickCount()); };
        EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent);
        // The hook and the fake clock are taken down before the first ASSERT, which could leave
        // the test early and let them reach later tests.
        platform::SetWaitSliceHook(nullptr);
        platform::FakeClockStop();
        ASSERT_EQ(frameAt.size(), 15u);
        // Broadcast: a frame, then 1000 ms. Addressed: the flood is an answer at
        // once, gathered for 500 ms, then 100 ms.
        const uint32_t gap = addressed ? 600 : 1000;
        // 15 frames give 14 gaps. A broadcast gap may be 1000 to 1099 fake ms, an addressed one
        // 600 to 699.
        for (size_t i = 1; i < frameAt.size(); ++i) {
            EXPECT_GE(frameAt[i] - frameAt[i - 1], gap) << "fake ms between frames " << i - 1 << " and " << i;
            EXPECT_LT(frameAt[i] - frameAt[i - 1], gap + 100) << "fake ms between frames " << i - 1 << " and " << i;
        }
        // The flood lasts through the whole transfer, yet it must be reported once, not once per
        // frame.
        ASSERT_EQ(view.Notices.size(), 1u);
        const std::string notice = unit_File::TextToUtf8(view.Notices[0]);
        // rfind with position 0 matches only at the start of the text. The number of bytes varies
        // from run to run, so only the words around it are checked.
        EXPECT_EQ(notice.rfind("the server sent more than the port keeps unread; ", 0), 0u) << notice;
        EXPECT_NE(notice.find(" bytes of it were discarded."), std::string::npos) << notice;
    }
}

TEST_F(NetworkPorts, AServersWordsBeforeItClosesAreNoReply) {
    // As ser2net behind a relay: the relay accepts, ser2net's refusal follows.
    TMisbehavingServer server([](int c, const std::atomic<bool>& stopping) {
        // The connection stands for a moment before the words arrive. When the handler returns,
        // the connection is closed, which the expected messages report.
        std::this_thread::sleep_for(150ms);
        const std::string words = "\r\nPort already in use\r\n";
        TMisbehavingServer::SendAll(c, words.data(), words.size(), stopping);
    });
    const std::string address = server.Address("tcp");
    const std::string lost = "the connection was lost: the server closed it (it said \"Port already in use\").";
    // The same lost connection seen in both styles: with a station it is a missing reply and a
    // result line on standard output, without one it is a failed write and no output.
    const struct {
        std::vector<std::string> Options;
        std::string Out;
        std::string Err;
    } styles[] = {
        {{"--station", "0001"}, "station 0001: 0 of 15 frames answered, port error\n",
         "dov send: Send Error: no reply on port " + address + ": " + lost + " The transfer stopped after 1 of 15 frames.\n"},
        {{}, "", "dov send: Cannot write to port " + address + ": " + lost + " The transfer stopped after 1 of 15 frames.\n"},
    };
    for (const auto& style : styles) {
        SCOPED_TRACE(style.Out);
        std::vector<std::string> args{"send", Schedule, "--unchecked", "--port", address, "--log", Log()};
        args.insert(args.end(), style.Options.begin(), style.Options.end());
        const TDovRun run = RunPaced(args);
        EXPECT_EQ(run.Code, 3) << run.Err;
        EXPECT_EQ(run.Out, style.Out);
        // Only the last line of standard error is compared, with the line end that splitting
        // removed put back.
        EXPECT_EQ(TextLines(run.Err).back() + "\n", style.Err) << run.Err;
    }
}

TEST_F(NetworkPorts, SocketSchemeIsRawTcp) {
    TTestServer server(TTestServer::TScript{});
    const std::string address = "socket://127.0.0.1:" + server.Address("tcp").substr(16);
    const TDovRun run = RunPaced({"send", Schedule, "--unchecked", "--port", address, "--log", Log(), "--json"});
    EXPECT_EQ(run.Code, 0) << run.Err;
    TBytes expected;
    // TCP keeps no frame boundaries, so the frames are joined into one run of bytes before
    // comparing.
    for (const auto& f : ExpectedFrames("FFFF")) expected.insert(expected.end(), f.begin(), f.end());
    EXPECT_EQ(Hex(server.Seen().Data), Hex(expected));
}

// A name in a hosts file of a mount namespace of the test's own: the address
// ::1 (a listener that never accepts) first, 127.0.0.1 after it.
TEST_F(NetworkPorts, AHostNameWithSeveralAddressesTriesEachInTurnAndNamesThem) {
    // The IPv6 listener that never answers, and the port it took free on 127.0.0.1.
    const int listener6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    socklen_t size = sizeof a6;
    ASSERT_EQ(bind(listener6, reinterpret_cast<sockaddr*>(&a6), sizeof a6), 0);
    ASSERT_EQ(listen(listener6, 0), 0);
    // The bind left the port at 0 for the kernel to choose; this reads back the number it chose.
    ASSERT_EQ(getsockname(listener6, reinterpret_cast<sockaddr*>(&a6), &size), 0);
    std::vector<int> queued;
    // These connections fill the listener's queue, which nobody empties, so a later connect to ::1
    // waits instead of succeeding. They are non-blocking so the test does not hang, and must stay
    // open until both runs are over.
    for (int i = 0; i < 8; ++i) {
        const int s = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(s, reinterpret_cast<sockaddr*>(&a6), sizeof a6);
        queued.push_back(s);
    }
    const uint16_t port = ntohs(a6.sin6_port);
    const std::string hosts = (dir / "hosts").string();
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is mounted.
    std::ofstream(hosts) << "::1 dov-device.test\n127.0.0.1 dov-device.test\n";
    const auto runInNamespace = [&](const std::vector<std::string>& args) {
        // unshare -r -m gives a user and mount namespace where the mount needs no real root and
        // the system's hosts file stays untouched. In the script $1 is the hosts file; after
        // shift, "$@" is dov and its arguments, and exec makes dov's exit code the one returned.
        std::vector<std::string> all{"-rm", "sh", "-c", "mount --bind \"$1\" /etc/hosts && shift && exec \"$@\"", "sh",
                                     hosts, DOV_CLI};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("/usr/bin/unshare", all);
    };
    const std::string address = "tcp://dov-device.test:" + std::to_string(port);

    // Nothing on 127.0.0.1: both named, in the time-out.
    const TProgramRun none = runInNamespace({"send", Schedule, "--unchecked", "--port", address, "--log", Log()});
    EXPECT_EQ(none.ExitCode, 3) << none.Err << none.Why;
    EXPECT_EQ(none.Err, "dov send: Cannot open port " + address + ": cannot connect to dov-device.test port " +
                            std::to_string(port) + " within 5 s: ::1 gave no answer within 2.5 s, 127.0.0.1 refused the "
                            "connection (check the address and the port, and that the server runs).\n");

    // A silent device on 127.0.0.1: reached after ::1 had its share.
    TMisbehavingServer* self = nullptr;
    // Started only now, since the run above needed this port closed on 127.0.0.1. It reads and
    // never answers.
    TMisbehavingServer device([&](int c, const std::atomic<bool>& stopping) {
        while (!stopping && self->Read(c)) std::this_thread::sleep_for(5ms);
    }, port);
    self = &device;
    const TProgramRun reached =
        runInNamespace({"send", Schedule, "--unchecked", "--port", address, "--station", "0001", "--log", Log()});
    // Code 2, not 3: the port did open this time, but no frame was answered.
    EXPECT_EQ(reached.ExitCode, 2) << reached.Err << reached.Why;
    EXPECT_EQ(reached.Out, "station 0001: 0 of 15 frames answered, Send Error\n") << reached.Err;
    EXPECT_EQ(device.Connections, 1);
    for (const int s : queued) close(s);
    close(listener6);
}

}  // namespace
