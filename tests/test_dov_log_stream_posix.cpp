// dov log writes its report as it reads: a transfer is on standard output
// before the log has been read to its end, and a log that cannot be read to
// its end still leaves one whole JSON document, the error in it.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "dov_in_process.h"
#include "fixture.h"
#include "run_program.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// count whole broadcast transfers, each a timestamp line and 15 frame lines.
std::string Transfers(int count) {
    std::string log;
    for (int k = 0; k < count; ++k) {
        log += "20261221 101500\r\n";
        for (int b = 0; b < unit_Transfer::FrameBlocks; ++b) {
            const std::vector<uint8_t> bytes =
                unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(b, unit_Transfer::BroadcastStation));
            log += unit_File::TextToUtf8(unit_File::SendLogFrameLine(bytes.data(), bytes.size())) + "\r\n";
        }
    }
    return log;
}

class DovLogStream : public FreshState {};

TEST_F(DovLogStream, ATransferIsToldBeforeTheLogHasBeenReadToItsEnd) {
    const std::string fifo = (dir / "log.pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The log on standard input ("-"), from a pipe that this test keeps open.
    TRunningProgram dov("/bin/sh", {"-c", "exec \"$0\" log - --json < \"$1\"", DOV_CLI, fifo});
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The second transfer's timestamp line tells that the first is whole.
    const std::string part = Transfers(2);
    ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    std::string head, first;
    ASSERT_TRUE(dov.ReadLine(head, 10s));
    EXPECT_EQ(head, "{\"file\":\"-\",\"transfers\":[");
    ASSERT_TRUE(dov.ReadLine(first, 10s)) << "nothing was told while the log was still open";
    const json transfer = json::parse(first.substr(0, first.size() - (first.back() == ',' ? 1 : 0)));
    EXPECT_EQ(transfer.at("blocks").size(), 15u);
    ::close(writer);
    const json doc = json::parse(head + "\n" + first + dov.Finish());
    EXPECT_EQ(doc.at("transfers").size(), 2u);
    EXPECT_TRUE(doc.at("sound").get<bool>());
    EXPECT_EQ(dov.Status().ExitCode, 0);
}

// A log that comes from a connection the other side resets part-way: the
// bytes sent come in, then reading fails (ECONNRESET).
class TResetConnection {
public:
    explicit TResetConnection(const std::string& data) {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        Reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(Reader, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const int sender = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        // Sent in pieces, as the reader takes them in (the socket's buffer is smaller than the log).
        std::thread([sender, data] {
            for (size_t done = 0; done < data.size();) {
                const ssize_t n = ::write(sender, data.data() + done, data.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            std::this_thread::sleep_for(100ms);
            const linger reset{1, 0};
            ::setsockopt(sender, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(sender);
        }).detach();
    }
    ~TResetConnection() { ::close(Reader); }
    int Reader = -1;
};

// Standard input is the connection while the command runs.
TDovRun RunOnInput(int input, const std::vector<std::string>& args) {
    const int saved = ::dup(0);
    ::dup2(input, 0);
    const TDovRun run = RunDovInProcess(args);
    ::dup2(saved, 0);
    ::close(saved);
    return run;
}

TEST_F(DovLogStream, AReadThatFailsPartWayEndsTheDocumentWholeWithTheError) {
    const std::string log = Transfers(200);  // about 770 KB, read 64 KB at a time
    for (const bool asJson : {true, false}) {
        SCOPED_TRACE(asJson ? "--json" : "text");
        TResetConnection connection(log);
        std::this_thread::sleep_for(300ms);  // the reset has come by the time the sent bytes are read
        const TDovRun run = RunOnInput(connection.Reader, asJson ? std::vector<std::string>{"log", "-", "--json"}
                                                                 : std::vector<std::string>{"log", "-"});
        EXPECT_EQ(run.Code, 2) << run.Err;
        EXPECT_NE(run.Err.find("dov log: Cannot read file -: "), std::string::npos) << run.Err;
        if (!asJson) {
            EXPECT_EQ(run.Out.rfind("transfer 20261221 101500, station FFFF (broadcast), 15 frames", 0), 0u)
                << "what was read before the failure is told";
            continue;
        }
        json doc;
        ASSERT_NO_THROW(doc = json::parse(run.Out)) << run.Out.substr(run.Out.size() - 300);
        EXPECT_FALSE(doc.at("transfers").empty()) << "what was read before the failure is told";
        EXPECT_LT(doc.at("transfers").size(), 200u);
        EXPECT_FALSE(doc.at("sound").get<bool>());
        EXPECT_EQ(doc.at("error").at("kind"), "file");
        EXPECT_EQ(doc.at("error").at("exit"), 2);
    }
}

}  // namespace
