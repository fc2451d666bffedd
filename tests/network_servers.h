// The far ends of a network port for the tests, all on loopback: Debian's
// ser2net bridging a TCP port to a pseudo-terminal the test made, a device on
// that pseudo-terminal's master side in real time, and a small TCP or telnet
// server of the test's own for what ser2net never does. Linux only (ser2net,
// /proc/net/tcp).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pty_device.h"

extern char** environ;

// A loopback TCP port that was free a moment ago (the system's pick for port 0).
inline uint16_t FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error("no free loopback port");
    close(s);
    return ntohs(a.sin_port);
}

// Whether something listens on 127.0.0.1 at port, read from /proc/net/tcp so
// that no connection is made to find out.
inline bool LoopbackListening(uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

// A loopback listener that never accepts: its queue is filled first, so a
// further connection is never answered.
class TFullListener {
public:
    TFullListener() {
        Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(Listener, 0) != 0 ||
            getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error("no loopback listener");
        Port = ntohs(a.sin_port);
        for (int i = 0; i < 8; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            Queued.push_back(s);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~TFullListener() {
        for (const int s : Queued) close(s);
        close(Listener);
    }
    TFullListener(const TFullListener&) = delete;
    TFullListener& operator=(const TFullListener&) = delete;

    int Listener = -1;
    uint16_t Port = 0;
    std::vector<int> Queued;
};

// ser2net on a TCP port of 127.0.0.1, its line the pseudo-terminal at ptyPath.
// mode: "tcp" (raw) or "telnet(rfc2217),tcp"; line as ser2net writes it ("9600e72").
class TSer2net {
public:
    TSer2net(const std::filesystem::path& dir, const std::string& ptyPath, const std::string& mode,
             const std::string& line) {
        const std::string config = (dir / "ser2net.yaml").string();
        const std::string log = (dir / "ser2net.log").string();
        for (int attempt = 0; attempt < 5; ++attempt) {
            Port = FreeLoopbackPort();
            std::ofstream(config) << "%YAML 1.1\n---\nconnection: &dov\n  accepter: " << mode << ",127.0.0.1," << Port
                                  << "\n  connector: serialdev," << ptyPath << "," << line << ",local\n";
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            posix_spawn_file_actions_adddup2(&files, 1, 2);
            std::vector<std::string> args{"ser2net", "-n", "-c", config};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            const int rc = posix_spawnp(&Pid, "ser2net", &files, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&files);
            if (rc != 0) throw std::runtime_error("cannot start ser2net (tools/setup.sh installs it): " + std::string(strerror(rc)));
            for (int i = 0; i < 500; ++i) {
                if (LoopbackListening(Port)) return;
                int status = 0;
                if (waitpid(Pid, &status, WNOHANG) == Pid) {
                    Pid = -1;
                    break;  // the port was taken meanwhile: another one
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            Stop(SIGKILL);
        }
        std::ifstream in(log);
        throw std::runtime_error("ser2net did not start listening: " + std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ~TSer2net() { Stop(SIGTERM); }
    TSer2net(const TSer2net&) = delete;
    TSer2net& operator=(const TSer2net&) = delete;

    void Stop(int signal) {
        if (Pid <= 0) return;
        kill(Pid, signal);
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
    }
    // The port as dov send takes it: "tcp://127.0.0.1:PORT".
    std::string Address(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(Port); }

    pid_t Pid = -1;
    uint16_t Port = 0;
};

// A device on the master side of a pseudo-terminal, in real time: frames taken
// from STX at 79 bytes, each with the line settings the slave had when it came,
// answered as Answer says.
class TLineDevice {
public:
    explicit TLineDevice(TPty& pty) : Pty(pty) {
        Thread = std::thread([this] { Run(); });
    }
    ~TLineDevice() {
        Stopping = true;
        Thread.join();
    }
    TLineDevice(const TLineDevice&) = delete;
    TLineDevice& operator=(const TLineDevice&) = delete;

    std::vector<TBytes> Frames() {
        std::lock_guard<std::mutex> lock(Lock);
        return Received;
    }
    std::vector<termios> Lines() {
        std::lock_guard<std::mutex> lock(Lock);
        return LineSettings;
    }
    // Waits up to limit for count frames; the frames there are.
    std::vector<TBytes> AwaitFrames(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Frames().size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Frames();
    }

    // Set before the transfer starts.
    std::function<std::optional<TBytes>(const TBytes& frame)> Answer;
    std::function<void(int index)> OnFrame;

private:
    void Run() {
        TBytes pending;
        while (!Stopping) {
            pollfd p{Pty.Master, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            uint8_t buffer[512];
            const ssize_t n = read(Pty.Master, buffer, sizeof buffer);
            if (n <= 0) {
                // EIO while no one holds the slave open (ser2net between connections).
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            pending.insert(pending.end(), buffer, buffer + n);
            while (!pending.empty() && pending[0] != 0x02) pending.erase(pending.begin());
            while (pending.size() >= 79) {
                const TBytes frame(pending.begin(), pending.begin() + 79);
                pending.erase(pending.begin(), pending.begin() + 79);
                termios line{};
                tcgetattr(Pty.Master, &line);  // a master's settings are its slave's
                int index;
                {
                    std::lock_guard<std::mutex> lock(Lock);
                    Received.push_back(frame);
                    LineSettings.push_back(line);
                    index = static_cast<int>(Received.size()) - 1;
                }
                if (OnFrame) OnFrame(index);
                const std::optional<TBytes> reply = Answer ? Answer(frame) : std::nullopt;
                if (reply && write(Pty.Master, reply->data(), reply->size()) < 0) continue;
            }
        }
    }

    TPty& Pty;
    std::atomic<bool> Stopping{false};
    std::mutex Lock;
    std::vector<TBytes> Received;
    std::vector<termios> LineSettings;
    std::thread Thread;
};

// A TCP server of the test's own on loopback (IPv4 or IPv6) for one client at
// a time: raw, or telnet as Script says, recording what the client sent.
class TTestServer {
public:
    // Telnet behaviour; Raw takes the bytes as they come.
    struct TScript {
        bool Telnet = false;
        bool Silent = false;             // answers nothing at all
        bool RefuseComPort = false;      // DONT COM-PORT-OPTION
        bool UnknownOptions = false;     // offers and asks options no client knows, first
        std::optional<uint32_t> BaudAnswer;      // answers SET-BAUDRATE with this instead
        std::optional<uint8_t> DataSizeAnswer;   // answers SET-DATASIZE with this instead
        bool NoPurgeAnswer = false;      // purges, but never confirms it
        TBytes Reply;                    // sent (IAC doubled on telnet) for each addressed frame
    };

    TTestServer(TScript script, bool ipv6 = false) : Script(std::move(script)) {
        Listener = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage a{};
        socklen_t size;
        if (ipv6) {
            auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
            a6.sin6_family = AF_INET6;
            a6.sin6_addr = in6addr_loopback;
            size = sizeof a6;
        } else {
            auto& a4 = reinterpret_cast<sockaddr_in&>(a);
            a4.sin_family = AF_INET;
            a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof a4;
        }
        if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&a), size) != 0 || listen(Listener, 4) != 0 ||
            getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error(std::string("the test server cannot listen: ") + strerror(errno));
        Port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port : reinterpret_cast<sockaddr_in&>(a).sin_port);
        Host = ipv6 ? "[::1]" : "127.0.0.1";
        Thread = std::thread([this] { Serve(); });
    }
    ~TTestServer() {
        Stopping = true;
        Thread.join();
        close(Listener);
    }
    TTestServer(const TTestServer&) = delete;
    TTestServer& operator=(const TTestServer&) = delete;

    std::string Address(const std::string& scheme) const { return scheme + "://" + Host + ":" + std::to_string(Port); }

    struct TSeen {
        TBytes Data;                                    // the line's bytes, IAC IAC undone
        std::vector<std::pair<uint8_t, uint8_t>> Options;  // (verb, option) as the client sent them
        std::vector<TBytes> ComPort;                    // COM-PORT-OPTION subnegotiations: command, value
    };
    TSeen Seen() {
        std::lock_guard<std::mutex> lock(Lock);
        return Record;
    }

private:
    static constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

    void Send(int c, TBytes bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = send(c, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    void SendEscaped(int c, const TBytes& bytes) {
        TBytes out;
        for (const uint8_t b : bytes) {
            out.push_back(b);
            if (Script.Telnet && b == IAC) out.push_back(IAC);
        }
        Send(c, out);
    }

    void Serve() {
        while (!Stopping) {
            pollfd p{Listener, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const int c = accept(Listener, nullptr, nullptr);
            if (c < 0) continue;
            Talk(c);
            close(c);
        }
    }

    void TakeOption(int c, uint8_t verb, uint8_t option) {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Record.Options.push_back({verb, option});
        }
        if (Script.Silent || option >= 90) return;  // its own unknown options: the client's answers only recorded
        if (verb == WILL) Send(c, {IAC, static_cast<uint8_t>(option == 44 && Script.RefuseComPort ? DONT : DO), option});
        if (verb == DO) Send(c, {IAC, WILL, option});
    }

    void TakeSub(int c, const TBytes& sub) {
        if (sub.size() < 2 || sub[0] != 44) return;
        {
            std::lock_guard<std::mutex> lock(Lock);
            Record.ComPort.push_back(TBytes(sub.begin() + 1, sub.end()));
        }
        const uint8_t command = sub[1];
        TBytes value(sub.begin() + 2, sub.end());
        if (command == 1 && Script.BaudAnswer)
            value = {uint8_t(*Script.BaudAnswer >> 24), uint8_t(*Script.BaudAnswer >> 16), uint8_t(*Script.BaudAnswer >> 8),
                     uint8_t(*Script.BaudAnswer)};
        if (command == 2 && Script.DataSizeAnswer) value = {*Script.DataSizeAnswer};
        if (command == 5) return;  // the modem lines are never confirmed, as ser2net on a pty does
        if (command == 12 && Script.NoPurgeAnswer) return;
        TBytes answer{IAC, SB, 44, static_cast<uint8_t>(command + 100)};
        for (const uint8_t b : value) {
            answer.push_back(b);
            if (b == IAC) answer.push_back(IAC);
        }
        answer.insert(answer.end(), {IAC, SE});
        Send(c, answer);
    }

    void TakeData(int c, uint8_t b, TBytes& frame) {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Record.Data.push_back(b);
        }
        if (frame.empty() && b != 0x02) return;
        frame.push_back(b);
        if (frame.size() < 79) return;
        const bool addressed = !(frame[1] == 0xFF && frame[2] == 0xFF);
        if (addressed && !Script.Reply.empty() && !Script.Silent) SendEscaped(c, Script.Reply);
        frame.clear();
    }

    void Talk(int c) {
        if (Script.Telnet && Script.UnknownOptions)
            Send(c, {IAC, WILL, 99, IAC, DO, 98, IAC, SB, 97, 1, 2, IAC, SE, IAC, 241 /* NOP */});
        enum { Data, Command, Option, Sub, SubIac } state = Data;
        uint8_t verb = 0;
        TBytes sub, frame;
        while (!Stopping) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            uint8_t buffer[512];
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i) {
                const uint8_t b = buffer[i];
                if (!Script.Telnet) {
                    TakeData(c, b, frame);
                    continue;
                }
                switch (state) {
                case Data:
                    if (b == IAC) state = Command;
                    else TakeData(c, b, frame);
                    break;
                case Command:
                    state = Data;
                    if (b == IAC) TakeData(c, b, frame);
                    else if (b >= WILL && b <= DONT) verb = b, state = Option;
                    else if (b == SB) sub.clear(), state = Sub;
                    break;
                case Option:
                    TakeOption(c, verb, b);
                    state = Data;
                    break;
                case Sub:
                    if (b == IAC) state = SubIac;
                    else sub.push_back(b);
                    break;
                case SubIac:
                    if (b == IAC) {
                        sub.push_back(b);
                        state = Sub;
                    } else {
                        if (b == SE && !Script.Silent) TakeSub(c, sub);
                        state = Data;
                    }
                    break;
                }
            }
        }
    }

    TScript Script;
    int Listener = -1;
    uint16_t Port = 0;
    std::string Host;
    std::atomic<bool> Stopping{false};
    std::mutex Lock;
    TSeen Record;
    std::thread Thread;
};
