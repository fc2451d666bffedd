// CommSend and CommRecv over a pseudo-terminal on the fake clock.
#include <filesystem>

#include "comm_recv.h"
#include "fixture.h"
#include "platform/serial.h"
#include "platform/serial_posix.h"
#include "pty_device.h"

namespace {

// Runs the sending and receiving calls of unit_COMM against a pseudo-terminal while a fake clock
// supplies the time, so waits are checked to the millisecond. Frames that go out are read back
// with pty.Drain, and replies come in through pty.Deliver, often from a callback set for a later
// tick. The port lives in the globals CommHandle and CommFlag, which the tests also change by
// hand. SetUp needs its order: line defaults, clock, open port, line settings, and CommFlag last.
class Comm : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        unit_COMM::CommSetLineDefaults();
        platform::FakeClockStart(StartTick);
        unit_COMM::CommHandle = unit_COMM::CommPortOpen(pty.Path16());
        ASSERT_NE(unit_COMM::CommHandle, platform::InvalidSerialHandle);
        ASSERT_TRUE(unit_COMM::CommDCBSet(unit_COMM::CommHandle));
        unit_COMM::CommFlag = true;
    }
    void TearDown() override {
        // CommFlag decides whether a port is still to be closed. A test that closes the port
        // itself clears the flag, or the handle would be closed a second time here.
        if (unit_COMM::CommFlag) unit_COMM::CommPortClose(unit_COMM::CommHandle);
        FreshState::TearDown();
    }
    std::string LogText() { return FileBytes("SendLog.Dat"); }

    // Read once, when SetUp starts the clock, so a derived fixture has to change it before calling
    // Comm::SetUp.
    uint32_t StartTick = 5000;
    TPty pty;
};

TEST_F(Comm, SendCompletesWritesThenLogsTheFrame) {
    // The line comes once the port took the frame: no line is ever taken back.
    std::string logAtWrite = "(not written)";
    platform::SerialSysCalls().Write = [&](int fd, const void* data, size_t count) {
        logAtWrite = std::filesystem::exists(dir / "SendLog.Dat") ? FileBytes("SendLog.Dat") : "";
        return write(fd, data, count);
    };
    ASSERT_TRUE(unit_COMM::CommSend(u"\x02" u"AB"));
    EXPECT_EQ(logAtWrite, "");
    EXPECT_EQ(pty.Drain(), (TBytes{0x02, 0x41, 0x42, 0x03, 0x03}));
    EXPECT_EQ(LogText(), " 02,41,42,03,03,\r\n");
}

TEST_F(Comm, AFrameThePortDoesNotTakeLeavesNoLine) {
    platform::SerialSysCalls().Write = [](int, const void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(unit_COMM::CommSend(u"\x02" u"AB"));
    EXPECT_FALSE(std::filesystem::exists(dir / "SendLog.Dat"));
}

TEST_F(Comm, SendTakesOnlyTheLowByteOfEachCharacter) {
    // \x1234 is one character and goes out as 34. The check byte is made from the low bytes too:
    // 34 xor FF is CB.
    ASSERT_TRUE(unit_COMM::CommSend(u"\x02\x1234\xFF"));
    EXPECT_EQ(pty.Drain(), (TBytes{0x02, 0x34, 0xFF, 0xCB, 0x03}));
}

TEST_F(Comm, SendRefusesFramesThatDoNotFitWithoutLoggingOrWriting) {
    struct TCase {
        const char* Name;
        size_t Length;
        bool Accepted;
    } cases[] = {
        {"empty frame text", 0, false},
        {"511 characters: 513 bytes with BCC and ETX", 511, true},
        {"512 characters: 514 bytes", 512, false},
    };
    for (const auto& c : cases) {
        // Removed for each row, so that the file's existence speaks of this row's send alone.
        std::filesystem::remove(dir / "SendLog.Dat");
        std::u16string text(c.Length, u'A');
        // An empty string has no first character that may be written to.
        if (!text.empty()) text[0] = u'\x02';
        EXPECT_EQ(unit_COMM::CommSend(text), c.Accepted) << c.Name;
        EXPECT_EQ(std::filesystem::exists(dir / "SendLog.Dat"), c.Accepted) << c.Name;
        EXPECT_EQ(pty.Drain().size(), c.Accepted ? c.Length + 2 : 0u) << c.Name;
    }
}

TEST_F(Comm, ALogThatCannotBeWrittenIsFoundBeforeTheWire) {
    unit_File::SetSendLogPath(unit_File::Utf8ToText((dir / "no-such-dir" / "SendLog.Dat").string()));
    // The transfer asks before each frame, so that no frame goes out that the log cannot hold.
    EXPECT_THROW(unit_File::SendLogFree(u" 02,41,42,03,03,"), unit_File::EInOutError);
    EXPECT_TRUE(pty.Drain().empty());
    // CommSend alone writes first: its error then says the line is missing.
    EXPECT_THROW(unit_COMM::CommSend(u"\x02" u"AB"), unit_File::EInOutError);
    EXPECT_EQ(pty.Drain().size(), 5u);
}

TEST_F(Comm, SendWithoutAnOpenPortLogsAndFails) {
    unit_COMM::CommPortClose(unit_COMM::CommHandle);
    unit_COMM::CommFlag = false;
    for (const platform::SerialHandle none : {platform::SerialHandle(0), platform::InvalidSerialHandle}) {
        unit_COMM::CommHandle = none;
        EXPECT_FALSE(unit_COMM::CommSend(u"\x02" u"AB")) << none;
    }
    // One line for each of the two calls: the log is written before the missing port makes the
    // send fail.
    EXPECT_EQ(LogText(), " 02,41,42,03,03,\r\n 02,41,42,03,03,\r\n");
}

// When the reply bytes come, relative to the start of the wait, and what the
// wait returns then.
struct TReplyCase {
    const char* Name;
    std::vector<std::pair<uint32_t, TBytes>> Arrivals;  // fake ms after the start, bytes
    std::u16string Expected;  // what CommRecv returns: the bytes, or "TimeUp" for no reply
    uint32_t ReturnsAfter;  // fake ms after the start
    bool Answered = true;   // CommRecvReply tells a reply from none
};

class CommRecvTiming : public Comm, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        // Has to come before Comm::SetUp, which starts the clock from this value.
        StartTick = GetParam();
        Comm::SetUp();
    }
};

// A first byte counts up to and including 3000 ms. From it a pause of 500 ms runs, and all that
// has come by its end is one reply: first byte at 2999, more at 3300, returned at 3499.
TEST_P(CommRecvTiming, ReplyWaitEndsAtTheProtocolsMoments) {
    const TReplyCase cases[] = {
        {"no reply: TimeUp once more than 3000 ms have passed", {}, u"TimeUp", 3001, false},
        {"immediate reply, read 500 ms later", {{0, {0x06}}}, u"\x06", 500},
        {"first byte at 2999 ms: returned 500 ms after it with the rest",
         {{2999, {0x06}}, {3300, {0x15, 0x00}}},
         std::u16string(u"\x06\x15\0", 3), 3499},
        {"first byte at exactly 3000 ms still counts", {{3000, {0x41}}}, u"A", 3500},
        {"a byte at 3001 ms loses to the time test", {{3001, {0x41}}}, u"TimeUp", 3001, false},
        {"a reply of the six characters TimeUp is a reply, told apart from none",
         {{10, {'T', 'i', 'm', 'e', 'U', 'p'}}},
         u"TimeUp", 510, true},
        {"bytes after the gathering pause wait for the next reply", {{0, {0x06}}, {600, {0x07}}}, u"\x06", 500},
    };
    for (const auto& c : cases) {
        platform::FakeClockStart(GetParam());  // every row from the same tick, so each can wrap
        const uint32_t start = platform::GetTickCount();
        for (const auto& [at, bytes] : c.Arrivals) {
            // A structured binding cannot be captured by a lambda before C++20, so the callback
            // gets a copy under a plain name.
            const TBytes b = bytes;
            platform::FakeClockAt(start + at, [this, b] { pty.Deliver(b); });
        }
        std::u16string got;
        const bool answered = unit_COMM::CommRecvReply(got);
        EXPECT_EQ(answered, c.Answered) << c.Name << " (start tick " << start << ")";
        // Without an answer the text is not looked at and TimeUp stands in for it, so one column
        // of the table serves both outcomes.
        EXPECT_EQ(answered ? got : std::u16string(u"TimeUp"), c.Expected) << c.Name << " (start tick " << start << ")";
        // Unsigned subtraction stays right across the wrap: from FFFFFFFF the wait ends at tick
        // 3000, and the difference is 3001.
        EXPECT_EQ(platform::GetTickCount() - start, c.ReturnsAfter) << c.Name << " (start tick " << start << ")";
        // Settle: the rest of the row's bytes arrive, then the queue is emptied for the next row.
        platform::FakeClockAdvance(5000);
        uint8_t byte;
        while (platform::SerialReadByte(unit_COMM::CommHandle, byte)) {
        }
    }
}

// A start near 2^32 makes the tick count wrap during the wait.
INSTANTIATE_TEST_SUITE_P(StartTicks, CommRecvTiming, ::testing::Values(5000u, 0xFFFFFFFFu - 2999u, 0xFFFFFFFFu),
                         [](const auto& info) { return "start_" + std::to_string(info.param); });

// The guard after a "Send Error": every byte is discarded until the line has
// been quiet for the quiet time, for no longer than the most in all; what
// comes after it stays for the next reply.
TEST_P(CommRecvTiming, TheGuardDiscardsUntilTheLineIsQuiet) {
    struct TGuardCase {
        const char* Name;
        std::vector<std::pair<uint32_t, TBytes>> Arrivals;  // fake ms after the start, bytes
        uint32_t EndsAfter;  // fake ms after the start
        TBytes Left;         // what waits once it ended
    };
    std::vector<std::pair<uint32_t, TBytes>> flood;
    for (uint32_t at = 100; at < 6000; at += 200) flood.push_back({at, {0x55}});
    const TGuardCase cases[] = {
        {"a quiet line: the quiet time", {}, 500, {}},
        {"bytes waiting at the start are discarded", {{0, {0x06, 0x06}}}, 500, {}},
        {"a late reply 300 ms in: 500 ms after it", {{300, {0x06}}}, 800, {}},
        {"a reply that trickles in: 500 ms after its last byte", {{300, {0x06}}, {700, {0x15}}, {1100, {0x00}}}, 1600, {}},
        {"a line that never goes quiet: the most", flood, 3000, {}},
        {"a byte after the line was quiet stays for the next reply", {{600, {0x41}}}, 500, {0x41}},
    };
    for (const auto& c : cases) {
        platform::FakeClockStart(GetParam());
        const uint32_t start = platform::GetTickCount();
        for (const auto& [at, bytes] : c.Arrivals) {
            const TBytes b = bytes;
            if (at == 0) pty.Deliver(b);
            else platform::FakeClockAt(start + at, [this, b] { pty.Deliver(b); });
        }
        unit_COMM::CommDiscardUntilQuiet(unit_COMM::CommHandle, 500, 3000);
        EXPECT_EQ(platform::GetTickCount() - start, c.EndsAfter) << c.Name << " (start tick " << start << ")";
        if (!c.Left.empty()) platform::FakeClockAdvance(200);
        TBytes left;
        uint8_t byte;
        uint32_t queued = 0;
        while (platform::SerialQueued(unit_COMM::CommHandle, queued) && queued > 0 &&
               platform::SerialReadByte(unit_COMM::CommHandle, byte))
            left.push_back(byte);
        EXPECT_EQ(left, c.Left) << c.Name;
        platform::FakeClockStop();
        platform::SerialPurgeInput(unit_COMM::CommHandle);
    }
}

TEST_F(Comm, BytesLeftInTheQueueAreTheNextReply) {
    pty.Deliver({0x06});
    EXPECT_EQ(CommRecvOrTimeUp(), u"\x06");
    const uint32_t start = platform::GetTickCount();
    platform::FakeClockAt(start + 100, [this] { pty.Deliver({0x07}); });
    platform::FakeClockAdvance(1000);  // the byte comes while nobody waits
    const uint32_t second = platform::GetTickCount();
    EXPECT_EQ(CommRecvOrTimeUp(), u"\x07");
    EXPECT_EQ(platform::GetTickCount() - second, 500u) << "seen at the first look, returned after the pause";
}

TEST_F(Comm, WaitsWithoutAUsablePortTakeTheFullTimeWithoutSpinning) {
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
    } cases[] = {
        {"no port open (handle 0)",
         [this] {
             unit_COMM::CommPortClose(unit_COMM::CommHandle);
             unit_COMM::CommHandle = 0;
         }},
        {"port closed (invalid handle)", [this] { unit_COMM::CommHandle = platform::InvalidSerialHandle; }},
        {"device gone mid-connection", [this] {
             unit_COMM::CommHandle = unit_COMM::CommPortOpen(pty.Path16());
             pty.CloseMaster();
         }},
    };
    for (const auto& c : cases) {
        c.Arrange();
        int waits = 0;
        platform::FakeClockOnWait([&waits] { ++waits; });
        const uint32_t start = platform::GetTickCount();
        EXPECT_EQ(CommRecvOrTimeUp(), u"TimeUp") << c.Name;
        EXPECT_EQ(platform::GetTickCount() - start, 3001u) << c.Name;
        EXPECT_LE(waits, 3) << c.Name << ": the wait looked at the port again and again";
    }
    unit_COMM::CommPortClose(unit_COMM::CommHandle);
    unit_COMM::CommFlag = false;
}

}  // namespace
