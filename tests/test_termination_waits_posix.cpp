// A termination request (Ctrl+C, kill) ends the pauses and input waits of a
// transfer on the real clock whenever it came: before the wait began as well
// as during it. (A silent station's reply wait would otherwise keep a stopped
// dov send, and every line of a stopped dov site, up to 3 s longer.)
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fixture.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/terminal.h"
#include "pty_device.h"
#include "unit_COMM.h"

namespace {

class TerminationWaits : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        platform::TerminationRequestCatch();
    }
    void TearDown() override {
        platform::TerminationRequestRelease();
        FreshState::TearDown();
    }
    // The wait ends well before it would run out by itself (limit: less than its length).
    static void ExpectEndsEarly(const std::function<void()>& wait, std::chrono::milliseconds limit) {
        const auto start = std::chrono::steady_clock::now();
        wait();
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
    }
};

TEST_F(TerminationWaits, APauseAskedForAfterTheRequestEndsAtOnce) {
    ::raise(SIGTERM);
    ASSERT_TRUE(platform::TerminationRequested());
    ExpectEndsEarly([] { platform::Sleep(10000); }, std::chrono::milliseconds(5000));
}

TEST_F(TerminationWaits, AReplyWaitOfASilentLineEndsAtTheRequestAsNoReply) {
    TPty pty;
    unit_COMM::CommHandle = platform::SerialOpen(unit_File::Utf8ToText(pty.Path));
    ASSERT_NE(unit_COMM::CommHandle, platform::InvalidSerialHandle);
    std::u16string reply;
    // The request comes while the line is waited on, as Ctrl+C does.
    const pthread_t waiting = pthread_self();
    std::thread stopper([waiting] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pthread_kill(waiting, SIGTERM);
    });
    // The reply time is 3 s; a wait that sits it out is the fault.
    ExpectEndsEarly([&reply] { EXPECT_FALSE(unit_COMM::CommRecvReply(reply)); }, std::chrono::milliseconds(2000));
    stopper.join();
    EXPECT_TRUE(platform::TerminationRequested());
    EXPECT_TRUE(reply.empty());
    platform::SerialClose(unit_COMM::CommHandle);
}

}  // namespace
