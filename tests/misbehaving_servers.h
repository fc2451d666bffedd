// Servers that misbehave, on loopback, for the network-port tests: each runs
// Talk on every connection it accepts, one at a time, in a thread of its own.
// Linux only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TMisbehavingServer {
public:
    // Talk(client, stopping) runs until it returns or stopping is set; the
    // client is closed after. port 0: any free one.
    using TTalk = std::function<void(int client, const std::atomic<bool>& stopping)>;
    explicit TMisbehavingServer(TTalk talk, uint16_t port = 0) : Talk(std::move(talk)) {
        Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        socklen_t size = sizeof a;
        if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(Listener, 4) != 0 ||
            getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error(std::string("the misbehaving server cannot listen: ") + strerror(errno));
        Port = ntohs(a.sin_port);
        Thread = std::thread([this] { Serve(); });
    }
    ~TMisbehavingServer() {
        Stopping = true;
        Thread.join();
        close(Listener);
    }
    TMisbehavingServer(const TMisbehavingServer&) = delete;
    TMisbehavingServer& operator=(const TMisbehavingServer&) = delete;

    std::string Address(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(Port); }

    uint16_t Port = 0;
    std::atomic<int> Connections{0};
    std::atomic<size_t> Received{0};  // bytes Read took

    // Sends bytes until all are out or stopping; false when the client is gone.
    static bool SendAll(int c, const void* data, size_t count, const std::atomic<bool>& stopping) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t done = 0; done < count && !stopping;) {
            pollfd p{c, POLLOUT, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = send(c, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Takes what the client sent, without waiting; false once it is gone.
    bool Read(int c) {
        uint8_t buffer[4096];
        const ssize_t n = recv(c, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) Received += static_cast<size_t>(n);
        return n != 0 && !(n < 0 && errno != EAGAIN && errno != EINTR);
    }

private:
    void Serve() {
        while (!Stopping) {
            pollfd p{Listener, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const int c = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++Connections;
            Talk(c, Stopping);
            close(c);
        }
    }

    TTalk Talk;
    int Listener = -1;
    std::atomic<bool> Stopping{false};
    std::thread Thread;
};
