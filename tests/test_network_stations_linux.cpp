// dov send to several stations over one network port, and waiting for a
// network port another client holds (--wait): through ser2net, raw and
// telnet/RFC 2217, in front of a bus of silent and answering stations.
#include <sys/wait.h>

#include "misbehaving_servers.h"
#include "network_fixture.h"

namespace {

// A bus on the pseudo-terminal: the stations of answering reply 06 to their
// own frames, every other station is silent.
void AnswerStations(TLineDevice& device, std::vector<uint16_t> answering) {
    device.Answer = [answering](const TBytes& frame) -> std::optional<TBytes> {
        const uint16_t station = static_cast<uint16_t>(frame[2] << 8 | frame[1]);
        if (std::find(answering.begin(), answering.end(), station) == answering.end()) return std::nullopt;
        return TBytes{0x06};
    };
}

TEST_F(NetworkPorts, ABusOfSilentAndAnsweringStationsGivesEachAnsweringOneItsFifteenFrames) {
    const struct {
        const char* Stations;
        std::vector<uint16_t> Answering;
        std::string Out;
        int Exit;
        size_t Frames;
    } buses[] = {
        {"0002,0001,0004,0003", {0x0001, 0x0003},
         "station 0002: 0 of 15 frames answered, Send Error\n"
         "station 0001: 15 of 15 frames answered, sent\n"
         "station 0004: 0 of 15 frames answered, Send Error\n"
         "station 0003: 15 of 15 frames answered, sent\n",
         2, 32},
        {"0001,0002,0003", {},
         "station 0001: 0 of 15 frames answered, Send Error\n"
         "station 0002: 0 of 15 frames answered, Send Error\n"
         "station 0003: 0 of 15 frames answered, Send Error\n",
         2, 3},
        {"0005,0006", {0x0005, 0x0006},
         "station 0005: 15 of 15 frames answered, sent\n"
         "station 0006: 15 of 15 frames answered, sent\n",
         0, 30},
    };
    for (const auto& mode : Modes)
        for (const auto& bus : buses) {
            SCOPED_TRACE(std::string(mode.Name) + ", stations " + bus.Stations);
            TPty pty;
            TSer2net server(dir, pty.Path, mode.Accepter, mode.Line);
            TLineDevice device(pty);
            AnswerStations(device, bus.Answering);
            const TDovRun run = RunPaced({"send", Schedule, "--unchecked", "--port", server.Address(mode.Scheme),
                                          "--station", bus.Stations, "--log", Log()});
            EXPECT_EQ(run.Code, bus.Exit) << run.Err;
            EXPECT_EQ(run.Out, bus.Out) << run.Err;
            const auto frames = device.AwaitFrames(bus.Frames);
            EXPECT_EQ(frames.size(), bus.Frames);
            // Each station's frames are its own and whole: block 0 to 14 in turn.
            std::map<std::string, int> blocks;
            for (const auto& f : frames) {
                char station[8];
                std::snprintf(station, sizeof station, "%02X%02X", f[2], f[1]);
                EXPECT_EQ(f[7], blocks[station]++) << "station " << station;
            }
        }
}

TEST_F(NetworkPorts, TheStationsOfARunAreOneConnection) {
    TMisbehavingServer* self = nullptr;
    TMisbehavingServer server([&](int c, const std::atomic<bool>& stopping) {
        while (!stopping && self->Read(c)) std::this_thread::sleep_for(1ms);
    });
    self = &server;
    const TDovRun run = RunPaced({"send", Schedule, "--unchecked", "--port", server.Address("tcp"), "--station",
                                  "0001,0002,0003", "--log", Log()});
    EXPECT_EQ(run.Code, 2) << run.Err;
    EXPECT_EQ(server.Connections, 1);
    EXPECT_EQ(server.Received, 3u * 79u);
}

// A client that holds a ser2net port's line for holdMs, then lets it go.
std::thread HoldLine(uint16_t port, std::chrono::milliseconds hold) {
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(holder, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot hold the line");
    std::this_thread::sleep_for(100ms);  // ser2net has given it the line
    return std::thread([holder, hold] {
        std::this_thread::sleep_for(hold);
        close(holder);
    });
}

// --wait on a network port, dov as its own process in real time: another
// client holding the line and a server not yet up are waited for, to the end
// of the wait, with the message of no wait after it; Ctrl+C ends the wait.
TEST_F(NetworkPorts, WaitRetriesALineInUseAndARefusedConnectionUntilItEnds) {
    for (const auto& mode : Modes) {
        SCOPED_TRACE(mode.Name);
        TPty pty;
        TSer2net server(dir, pty.Path, mode.Accepter, mode.Line);
        TLineDevice device(pty);  // silent: a Send Error tells the port opened
        const std::string address = server.Address(mode.Scheme);
        const std::vector<std::string> send{"send", Schedule, "--unchecked", "--port", address, "--station", "0001",
                                            "--log", Log()};
        const auto withWait = [&](const char* seconds) {
            std::vector<std::string> args = send;
            args.insert(args.end(), {"--wait", seconds});
            return args;
        };
        {
            std::thread holder = HoldLine(server.Port, 1000ms);
            const auto start = std::chrono::steady_clock::now();
            const TProgramRun run = RunDov(withWait("5"));
            holder.join();
            EXPECT_EQ(run.ExitCode, 2) << run.Err;
            EXPECT_EQ(run.Out, "station 0001: 0 of 15 frames answered, Send Error\n") << run.Err;
            EXPECT_GT(std::chrono::steady_clock::now() - start, 900ms);
        }
        {
            std::thread holder = HoldLine(server.Port, 3000ms);
            const auto start = std::chrono::steady_clock::now();
            const TProgramRun waited = RunDov(withWait("1"));
            EXPECT_GT(std::chrono::steady_clock::now() - start, 900ms);
            const TProgramRun unwaited = RunDov(send);
            holder.join();
            EXPECT_EQ(waited.ExitCode, 3) << waited.Err;
            EXPECT_EQ(waited.Err, unwaited.Err);
            EXPECT_NE(waited.Err.find("another client holds the line"), std::string::npos) << waited.Err;
        }
    }
    // Nothing listens yet; the server comes up after a second.
    const uint16_t port = FreeLoopbackPort();
    TMisbehavingServer* later = nullptr;
    std::thread starter([&] {
        std::this_thread::sleep_for(1000ms);
        later = new TMisbehavingServer([&](int c, const std::atomic<bool>& stopping) {
            while (!stopping && later->Read(c)) std::this_thread::sleep_for(5ms);
        }, port);
    });
    const TProgramRun run = RunDov({"send", Schedule, "--unchecked", "--port", "tcp://127.0.0.1:" + std::to_string(port),
                                    "--station", "0001", "--log", Log(), "--wait", "5"});
    starter.join();
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    delete later;
}

TEST_F(NetworkPorts, CtrlCWhileWaitingForANetworkPortStops) {
    TPty pty;
    TSer2net server(dir, pty.Path, "tcp", "115200n81");
    std::thread holder = HoldLine(server.Port, 3000ms);
    const std::string err = (dir / "err.txt").string();
    const std::string address = server.Address("tcp");
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 2);
        execl(DOV_CLI, "dov", "send", Schedule.c_str(), "--unchecked", "--port", address.c_str(), "--wait", "60", "--log",
              Log().c_str(), nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(800ms);
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    holder.join();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::ifstream in(err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "dov send: stopped: 0 of 15 frames went out\n");
}

}  // namespace
