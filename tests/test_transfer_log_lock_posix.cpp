// The transfer while another program holds the send log, on the fake clock:
// the frames wait for the log without ever holding its lock across the line,
// the front end keeps taking taps (a stop) and is told after a while, and no
// frame goes out whose line could not follow it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/serial_posix.h"
#include "pty_device.h"
#include "text_lines.h"
#include "transfer_fixture.h"

namespace {

class TransferLogLock : public TransferFixture {
protected:
    void SetUp() override {
        TransferFixture::SetUp();
        device = std::make_unique<TScriptedDevice>(pty);
        view.Port = u"Test UART (" + pty.Path16() + u")";
        // Frames counted as the port takes them; the log may be taken from the write of frame TakeAt on.
        platform::SerialSysCalls().Write = [this](int fd, const void* data, size_t count) {
            const ssize_t n = ::write(fd, data, count);
            if (n == static_cast<ssize_t>(count) && count == 79 && Written++ == TakeAt) Take();
            return n;
        };
    }
    void TearDown() override {
        Release();
        device.reset();
        TransferFixture::TearDown();
    }
    std::string LogPath() const { return (dir / "SendLog.Dat").string(); }
    void Take() {
        Holder = ::open(LogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_EQ(::flock(Holder, LOCK_EX), 0);
        TakenAt = platform::GetTickCount();
    }
    void Release() {
        if (Holder >= 0) ::close(Holder);
        Holder = -1;
    }
    size_t LinesLogged() const {
        return std::filesystem::exists(dir / "SendLog.Dat") ? TextLines(FileBytes("SendLog.Dat")).size() : 0;
    }

    TPty pty;
    std::unique_ptr<TScriptedDevice> device;
    int TakeAt = -1;  // the frame whose write takes the log, -1 none
    int Written = 0;
    int Holder = -1;
    uint32_t TakenAt = 0;
};

TEST_F(TransferLogLock, AStopTapWhileTheLogIsHeldEndsTheTransferBeforeAnyFrame) {
    Take();
    int taps = 0;
    view.OnProcessMessages = [&](int) {
        ++taps;
        if (platform::GetTickCount() - TakenAt >= 3000) unit_Transfer::pnl_CommClick(view);
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Stopped);
    EXPECT_TRUE(device->Wire().empty()) << "a frame went out while the log was held";
    EXPECT_EQ(LinesLogged(), 0u);
    EXPECT_GT(taps, 100) << "the front end took no taps while it waited";
    ASSERT_EQ(view.LogWaitTimes.size(), 1u) << "said once";
    EXPECT_GE(view.LogWaitTimes[0] - TakenAt, unit_Transfer::SendLogWaitNoticeMs);
    EXPECT_LT(view.LogWaitTimes[0] - TakenAt, unit_Transfer::SendLogWaitNoticeMs + 2 * unit_File::SendLogLockPollMs);
    ExpectClosingStepsRan("stopped while the log was held");
}

TEST_F(TransferLogLock, AFrameThatWentOutWaitsForItsLineAndTheTransferGoesOn) {
    TakeAt = 2;  // taken between the write of frame 2 and its line
    view.OnProcessMessages = [&](int) {
        if (Holder >= 0 && platform::GetTickCount() - TakenAt >= 5000) Release();
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent);
    EXPECT_EQ(device->Wire().size(), 15u * 79);
    const std::vector<std::string> lines = TextLines(FileBytes("SendLog.Dat"));
    ASSERT_EQ(lines.size(), 16u) << "every frame that went out is in the log once";
    for (int b = 0; b < 15; ++b)
        EXPECT_EQ(lines[static_cast<size_t>(b) + 1],
                  unit_File::TextToUtf8(unit_File::SendLogFrameLine(device->Frames[static_cast<size_t>(b)].data(), 79)));
    EXPECT_EQ(view.LogWaitTimes.size(), 1u);
}

TEST_F(TransferLogLock, AStopWhileTheLineOfAFrameThatWentOutWaitsSaysTheFrameIsMissing) {
    TakeAt = 2;
    view.OnProcessMessages = [&](int) {
        if (Holder >= 0) unit_Transfer::pnl_CommClick(view);
    };
    try {
        unit_Transfer::btn_SendClick(view);
        ADD_FAILURE() << "the transfer ended as if its frames were all logged";
    } catch (const unit_File::EInOutError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(LogPath() + ": another program holds it"), std::string::npos) << message;
        EXPECT_NE(message.find("The frame of block 2 went out and is not in the log"), std::string::npos) << message;
    }
    const uint32_t waited = platform::GetTickCount() - TakenAt;
    EXPECT_GE(waited, unit_Transfer::SendLogStopGraceMs);
    EXPECT_LT(waited, unit_Transfer::SendLogStopGraceMs + 2 * unit_File::SendLogLockPollMs);
    EXPECT_EQ(device->Wire().size(), 3u * 79);
    Release();
    EXPECT_EQ(LinesLogged(), 3u) << "the timestamp and frames 0 and 1";
    EXPECT_EQ(view.ProgressSeen.back(), 0);
    EXPECT_FALSE(unit_COMM::CommFlag);
}

}  // namespace
