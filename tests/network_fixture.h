// The fixture of the network-port tests: dov inside the test on the fake clock,
// paced for servers in real time, and what the tests compare.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "dov_in_process.h"
#include "fixture.h"
#include "network_servers.h"
#include "platform/errors.h"
#include "doubles/fake_clock.h"
#include "run_program.h"
#include "text_lines.h"
#include "transfer_view.h"

using namespace std::chrono_literals;

inline const std::string Schedule = std::string(DOV_TEST_DATA) + "/mixed.DOV";

// The bytes of a send-log frame line (" 02,FF,...,03,").
inline TBytes FrameLineBytes(const std::string& line) {
    TBytes bytes;
    for (size_t i = 1; i + 2 <= line.size(); i += 3) bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct TMode {
    const char* Name;
    const char* Accepter;  // ser2net's
    const char* Scheme;    // dov send's
    const char* Line;      // ser2net's line at its start
};
// The telnet server starts the line elsewhere, so the settings seen are the ones dov asked for.
inline const TMode Modes[] = {
    {"raw TCP", "tcp", "tcp", "115200n81"},
    {"telnet RFC 2217", "telnet(rfc2217),tcp", "rfc2217", "9600e72"},
};

class NetworkPorts : public FreshState {
protected:
    void TearDown() override {
        platform::SetWaitSliceHook(nullptr);
        FreshState::TearDown();
    }

    // dov inside the test on the fake clock, paced for servers in real time.
    TDovRun RunPaced(const std::vector<std::string>& args) {
        StartPacedClock();
        TDovRun run = RunDovInProcess(args);
        platform::SetWaitSliceHook(nullptr);
        platform::FakeClockStop();
        return run;
    }
    // sliceMs fake milliseconds to each real one: the fewer, the less fake
    // time a server's real delay takes.
    static void StartPacedClock(uint32_t sliceMs = 5) {
        platform::FakeClockStart(0xFFFFFFFFu - 20000);
        platform::SetWaitSliceHook([] { std::this_thread::sleep_for(1ms); }, sliceMs);
    }
    // The 15 frames dov frames prints for the schedule and station, as bytes.
    std::vector<TBytes> ExpectedFrames(const std::string& station) {
        const TDovRun run = RunDovInProcess({"frames", Schedule, "--station", station});
        EXPECT_EQ(run.Code, 0) << run.Err;
        std::vector<TBytes> frames;
        for (const auto& line : TextLines(run.Out)) frames.push_back(FrameLineBytes(line));
        return frames;
    }
    std::string Log() const { return (dir / "SendLog.Dat").string(); }
};

// A telnet server's script, changed from a well-behaved RFC 2217 server's.
inline TTestServer::TScript TelnetScript(const std::function<void(TTestServer::TScript&)>& change) {
    TTestServer::TScript script;
    script.Telnet = true;
    change(script);
    return script;
}

inline std::string Hex(const TBytes& bytes) {
    std::string out;
    char b[4];
    for (const uint8_t x : bytes) std::snprintf(b, sizeof b, "%02X ", x), out += b;
    return out;
}

