// Whole transfers over a pseudo-terminal with a scripted device, on the fake clock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>

#include <csignal>
#include <optional>

#include <filesystem>

#include "text_lines.h"
#include "platform/errors.h"
#include "platform/serial_posix.h"
#include "platform/terminal.h"
#include "pty_device.h"
#include "transfer_fixture.h"

namespace {

// UTF-8 lets the tests search messages with std::string and print them when a check fails.
std::string Text(const std::u16string& text) { return unit_File::TextToUtf8(text); }

class Transfer : public TransferFixture {
protected:
    // The scripted device has to be on the line before a test presses send. The port name carries
    // the path in brackets, and that path is what the transfer opens.
    void SetUp() override {
        TransferFixture::SetUp();
        device = std::make_unique<TScriptedDevice>(pty);
        view.Port = u"Test UART (" + pty.Path16() + u")";
    }
    // Taken down in the reverse order of SetUp: the device goes first, then the base fixture.
    void TearDown() override {
        device.reset();
        TransferFixture::TearDown();
    }

    // The 79 bytes of block b as the device must see them.
    static TBytes Expected(int block, const unit_Transfer::TStation& station) {
        // Built with the program's own frame routines, so a comparison with it proves that a frame
        // arrived whole and in its turn, not that its encoding is right.
        return unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(block, station));
    }
    // The closing steps ran, and the port is free for the next sender.
    void ExpectClosed(const char* what) {
        ExpectClosingStepsRan(what);
        // Opening the port again is the proof that it was released, since a held port cannot be
        // opened. A test that makes every open fail, or removes the device, therefore cannot use
        // this check.
        const platform::SerialHandle again = unit_COMM::CommPortOpen(pty.Path16());
        EXPECT_NE(again, platform::InvalidSerialHandle) << what << ": the port was left held";
        unit_COMM::CommPortClose(again);
    }
    // Raw from the start, so a byte counts as waiting before the port opens
    // and late bytes still arrive after it closed (closing restores the line).
    void MakeLineRaw() {
        // In the usual line mode a terminal holds input back until a newline comes, so a single
        // 0x06 would not count as readable. The settings are read first and changed from there,
        // and TCSANOW applies them at once.
        termios t{};
        ASSERT_EQ(tcgetattr(pty.Slave, &t), 0);
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(pty.Slave, TCSANOW, &t), 0);
    }
    // Each frame gets the one byte 0x06 with a delay of 0 ms, so the reply wait costs no time on
    // the fake clock.
    void AnswerEveryFrame() {
        device->Answer = [](int) { return TScriptedDevice::TReply{{0x06}, 0}; };
    }
    // Entry 1 gets a full time, entries 18 and 255 only a type. Renumbering comes last, when all
    // three types are in place.
    void FillSchedule() {
        unit_File::SetPrgType(1, u"PC");
        unit_File::SetPrgTime(1, unit_File::TPrgTimeField::HH, u"08");
        unit_File::SetPrgTime(1, unit_File::TPrgTimeField::MM, u"30");
        unit_File::SetPrgTime(1, unit_File::TPrgTimeField::SS, u"15");
        unit_File::SetPrgTime(1, unit_File::TPrgTimeField::ms, u"25");
        unit_File::SetPrgType(18, u"SPC");
        unit_File::SetPrgType(255, u"CO");
        unit_File::RenumberPrg();
    }

    // Declared before the device, which is built on it, so that it is destroyed after the device.
    TPty pty;
    std::unique_ptr<TScriptedDevice> device;
};

TEST_F(Transfer, BroadcastSendsAllFramesOneSecondApartAndLogsThem) {
    FillSchedule();
    // The transfer may run across a change of the second (a loaded machine).
    const std::string before = Text(unit_File::SendLogTimeStampNow());
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent);
    const std::string after = Text(unit_File::SendLogTimeStampNow());
    // This has to be an ASSERT: the loop below indexes 15 frames and would read past the end if
    // fewer had arrived.
    ASSERT_EQ(device->Frames.size(), 15u);
    for (int b = 0; b < 15; ++b) {
        EXPECT_EQ(device->Frames[b], Expected(b, unit_Transfer::BroadcastStation)) << "block " << b;
        if (b > 0) {
            // The gap can be checked exactly because the time comes from the fake clock, where
            // sending itself takes none.
            EXPECT_EQ(device->FrameTimes[b] - device->FrameTimes[b - 1], 1000u) << "block " << b;
        }
    }
    EXPECT_EQ(device->Pending.size(), 0u);
    EXPECT_EQ(platform::GetTickCount() - Start, 15000u) << "the last frame is followed by its pause too";

    const auto log = SendLogLines();
    // One timestamp line and 15 frame lines, so frame b stands at log[b + 1].
    ASSERT_EQ(log.size(), 16u);
    EXPECT_EQ(log[0].size(), 15u);
    // The timestamps are compared as text, which follows the time only while the format has a
    // fixed width and puts the larger units first.
    EXPECT_TRUE(before <= log[0] && log[0] <= after)
        << "timestamp of the transfer: " << log[0] << ", between " << before << " and " << after;
    for (int b = 0; b < 15; ++b) {
        const TBytes bytes = Expected(b, unit_Transfer::BroadcastStation);
        EXPECT_EQ(log[b + 1], Text(unit_File::SendLogFrameLine(bytes.data(), bytes.size()))) << "block " << b;
    }
    // The progress is b + 1 once frame b is sent, so it runs from 1 to 15, and the closing steps
    // set it back to 0.
    std::vector<int> progress;
    for (int p = 1; p <= 15; ++p) progress.push_back(p);
    progress.push_back(0);
    EXPECT_EQ(view.ProgressSeen, progress);
    EXPECT_TRUE(view.Messages.empty());
    ExpectClosed("after a broadcast");
}

TEST_F(Transfer, AddressedFramesCarryTheStationAndWaitForEachReply) {
    FillSchedule();
    view.Style = u"One";
    view.SetStation(u"12AB");
    AnswerEveryFrame();
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent);
    ASSERT_EQ(device->Frames.size(), 15u);
    const unit_Transfer::TStation station = unit_Transfer::StationFromText(u"12AB");
    for (int b = 0; b < 15; ++b) {
        // The station bytes are also checked as literals, low byte first: 12AB puts 0xAB at index
        // 1 and 0x12 at index 2. Expected uses the same encoder as the transfer and would not
        // notice them swapped.
        EXPECT_EQ(device->Frames[b][1], 0xAB) << "block " << b;
        EXPECT_EQ(device->Frames[b][2], 0x12) << "block " << b;
        EXPECT_EQ(device->Frames[b], Expected(b, station)) << "block " << b;
        // Reply at once, 500 ms to gather it, 100 ms pause.
        if (b > 0) {
            EXPECT_EQ(device->FrameTimes[b] - device->FrameTimes[b - 1], 600u) << "block " << b;
        }
    }
    EXPECT_TRUE(view.Messages.empty());
    ExpectClosed("after an addressed transfer");
}

TEST_F(Transfer, ASilentDeviceEndsTheTransferWithSendError) {
    view.Style = u"One";
    view.SetStation(u"0001");
    // Answers frames 0 to 4, then stays silent.
    device->Answer = [](int frame) -> std::optional<TScriptedDevice::TReply> {
        // Frames count from 0, so five are answered, each after 20 ms, and the sixth, frame 5, is
        // the one left without a reply.
        if (frame < 5) return TScriptedDevice::TReply{{0x06}, 20};
        return std::nullopt;
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::SendError);
    ASSERT_EQ(device->Frames.size(), 6u) << "frames 0 to 5 go out, no more";
    EXPECT_EQ(view.Messages, std::vector<std::u16string>{u"Send Error"});
    ASSERT_EQ(view.MessageTimes.size(), 1u);
    EXPECT_EQ(view.MessageTimes[0] - device->FrameTimes[5], 3001u) << "Send Error about 3 s after frame 5";
    EXPECT_EQ(platform::GetTickCount() - view.MessageTimes[0], 500u) << "then the line is kept quiet for 500 ms";
    // The timestamp and six frames: frame 5 is in the log although no reply to it came, because it
    // did go out.
    EXPECT_EQ(SendLogLines().size(), 7u);
    ExpectClosed("after Send Error");
}

// One case of when a byte on the line counts as a reply. An empty WaitingAtOpening puts nothing on
// the line beforehand, and a null Answer leaves the device silent.
struct TReplySource {
    const char* Name;
    TBytes WaitingAtOpening;  // on the line before the port opens
    // The device's answer to a frame; it may schedule more bytes on the pty it is given.
    std::function<std::optional<TScriptedDevice::TReply>(int frame, TPty& pty)> Answer;
    unit_Transfer::TTransferResult Result;
    size_t Frames;
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TReplySource& row, std::ostream* os) { *os << row.Name; }

const TReplySource ReplySources[] = {
    {"a byte waiting at opening answers no frame", {0x06}, nullptr, unit_Transfer::TTransferResult::SendError, 1},
    {"a stale byte does not hide the real replies",
     {0x15},
     [](int, TPty&) {
         return std::optional(TScriptedDevice::TReply{{0x06}, 10});
     },
     unit_Transfer::TTransferResult::Sent,
     15},
    {"the tail of reply 0 after its 500 ms answers no later frame",
     {},
     [](int frame, TPty& pty) -> std::optional<TScriptedDevice::TReply> {
         // Later frames get no answer, so if the late tail were taken as a reply, the transfer
         // would go on past frame 1 and the row would fail.
         if (frame != 0) return std::nullopt;
         // First byte at 10 ms, read at 510 ms; the tail comes at 550 ms, before frame 1.
         platform::FakeClockAt(platform::GetTickCount() + 550, [&pty] { pty.Deliver({0x15}); });
         // Gathering ends at 510 ms and the pause lasts until 610 ms, so the tail at 550 ms falls
         // into the pause. Frame 1 goes out after it, finds no reply of its own and ends the
         // transfer, which makes two frames.
         return TScriptedDevice::TReply{{0x06}, 10};
     },
     unit_Transfer::TTransferResult::SendError,
     2},
    {"a device answering the six bytes TimeUp has answered",
     {},
     [](int, TPty&) {
         // The content of a reply is not judged: these six bytes count just as a single 0x06 does.
         return std::optional(TScriptedDevice::TReply{{'T', 'i', 'm', 'e', 'U', 'p'}, 10});
     },
     unit_Transfer::TTransferResult::Sent,
     15},
};

class ReplySource : public Transfer, public ::testing::WithParamInterface<TReplySource> {};

TEST_P(ReplySource, AReplyIsTakenOnlyFromAfterItsFrame) {
    const TReplySource& c = GetParam();
    // Comes before the delivery below, so that the waiting byte already meets a raw line.
    MakeLineRaw();
    view.Style = u"One";
    view.SetStation(u"0001");
    if (!c.WaitingAtOpening.empty()) pty.Deliver(c.WaitingAtOpening);
    // The wrapper hands the row the pty of this test, which does not exist yet when the table is
    // built. It is set only for a row with an answer, because calling an empty std::function
    // throws.
    if (c.Answer) device->Answer = [this, &c](int frame) { return c.Answer(frame, pty); };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), c.Result);
    EXPECT_EQ(device->Frames.size(), c.Frames);
    ExpectClosed(c.Name);
}

// gtest accepts only letters, digits and underscores in a test name, so the free text of the row
// goes through RowName.
INSTANTIATE_TEST_SUITE_P(Rows, ReplySource, ::testing::ValuesIn(ReplySources),
                         [](const ::testing::TestParamInfo<TReplySource>& info) { return RowName(info.param.Name); });

TEST_F(Transfer, AnyPathThatIsATerminalIsAPort) {
    // As socat makes one: a link outside /dev.
    const std::filesystem::path link = dir / "ttyV0";
    std::filesystem::create_symlink(pty.Path, link);
    // Here the port is the bare path, without a device name and brackets around it.
    view.Port = unit_File::Utf8ToText(link.string());
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent);
    EXPECT_TRUE(view.Messages.empty()) << Text(view.Messages.empty() ? u"" : view.Messages[0]);
    EXPECT_EQ(device->Frames.size(), 15u);
    // The check opens the pseudo-terminal by its own path and not by the link, so it shows that
    // the device behind the link was released.
    ExpectClosed("a port at a path of its own");
}

struct TTermination {
    const char* Name;
    int Signal;
    const char16_t* Style;
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TTermination& row, std::ostream* os) { *os << row.Name; }

// Both styles are covered because a signal has to cut short two different waits: the pause of a
// broadcast and the reply wait of an addressed transfer.
const TTermination Terminations[] = {
    {"Ctrl+C (SIGINT) in a broadcast", SIGINT, u"All"},
    {"kill (SIGTERM) in an addressed transfer", SIGTERM, u"One"},
    {"the terminal closed (SIGHUP)", SIGHUP, u"All"},
};

class Termination : public Transfer, public ::testing::WithParamInterface<TTermination> {
protected:
    // Releasing the signals here, not at the end of the test, undoes the catching even when an
    // ASSERT ends the test early.
    void TearDown() override {
        platform::TerminationRequestRelease();
        Transfer::TearDown();
    }
};

TEST_P(Termination, StopsAtOnceWithTheClosingSteps) {
    const TTermination& c = GetParam();
    MakeLineRaw();  // late answers may still arrive after closing
    view.Style = c.Style;
    // Without answers an addressed transfer would end in Send Error at frame 0 and never reach the
    // signal.
    if (view.Style == u"One") AnswerEveryFrame();
    // Has to come before the signal is raised: the default action of these three signals would end
    // the whole test program.
    platform::TerminationRequestCatch();
    // Arrives while frame 2 goes out: its pause or reply wait is cut short.
    view.OnProcessMessages = [&](int progress) {
        if (progress == 3) raise(c.Signal);
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Stopped);
    EXPECT_EQ(platform::TerminationSignal(), c.Signal);
    // The bytes on the wire are counted, not the frames, so that part of a fourth frame would show
    // too: 3 * 79 = 237.
    EXPECT_EQ(device->Wire().size(), 3u * 79);
    EXPECT_TRUE(view.Messages.empty());
    ExpectClosed(c.Name);
}

INSTANTIATE_TEST_SUITE_P(Rows, Termination, ::testing::ValuesIn(Terminations),
                         [](const ::testing::TestParamInfo<TTermination>& info) { return RowName(info.param.Name); });

TEST_F(Transfer, AStopClickEndsTheLoopAtTheNextStopTest) {
    // Messages are processed after frame b is sent, with the progress at b + 1.
    struct TCase {
        const char* Name;
        int ClickAtProgress;
        // A click at progress p is seen once frame p - 1 is out, so p frames have been sent when
        // the loop ends: a click at 4 leaves frames 0 to 3.
        size_t FramesSent;
    } cases[] = {
        {"click while frame 3 is sent: frame 3's pause, then the end", 4, 4},
        {"click during the pause after frame 3: seen after frame 4, which still goes out", 5, 5},
        {"click after the last frame changes nothing", 15, 15},
    };
    for (const auto& c : cases) {
        // All cases share one device, so the record of the case before is emptied; otherwise its
        // frames would be counted again.
        device->Frames.clear();
        device->FrameTimes.clear();
        view.OnProcessMessages = [&](int progress) {
            if (progress == c.ClickAtProgress) unit_Transfer::pnl_CommClick(view);
        };
        const uint32_t start = platform::GetTickCount();
        const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);
        // A click at progress 15 comes when no frame is left to stop, so the result is still Sent.
        EXPECT_EQ(result,
                  c.FramesSent == 15 ? unit_Transfer::TTransferResult::Sent : unit_Transfer::TTransferResult::Stopped)
            << c.Name;
        EXPECT_EQ(device->Wire().size(), c.FramesSent * 79) << c.Name;
        // A click lets the running pause finish, unlike a termination signal: four frames take the
        // full 4000 ms.
        EXPECT_EQ(platform::GetTickCount() - start, c.FramesSent * 1000) << c.Name;
        ExpectClosed(c.Name);
    }
}

TEST_F(Transfer, ADeviceThatDisappearsStopsTheTransferWithTheReason) {
    device->OnFrame = [this](int frame) {
        // The line goes away as frame 2 arrives, so frames 0 to 2 are complete and the write of
        // frame 3 is the first to fail.
        if (frame == 2) pty.CloseMaster();
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::PortError);
    EXPECT_EQ(device->Frames.size(), 3u);
    ASSERT_EQ(view.Messages.size(), 1u);
    const std::string message = Text(view.Messages[0]);
    EXPECT_NE(message.find("Cannot write to port " + pty.Path), std::string::npos) << message;
    EXPECT_NE(message.find("no longer there"), std::string::npos) << message;
    EXPECT_NE(message.find("after 3 of 15 frames"), std::string::npos) << message;
    // The frame that failed was logged as it was handed to the port, then cut
    // back out: the log holds the timestamp and the three frames that went out.
    EXPECT_EQ(SendLogLines().size(), 4u);
    // The progress does not move for the frame that failed: it goes from 3 straight back to 0.
    EXPECT_EQ(view.ProgressSeen, (std::vector<int>{1, 2, 3, 0}));
    // The closing state is checked field by field because ExpectClosed would open the port again,
    // and the device is gone.
    EXPECT_FALSE(unit_COMM::CommFlag);
    EXPECT_TRUE(view.StyleEnabled);
}

// A port that cannot be used ends the transfer before anything is sent or logged,
// with one message that says why.
class UnusablePort : public Transfer {
protected:
    // The argument is a part of the expected message, not the whole of it. An ASSERT that fails
    // here leaves only this helper, so the calling test still goes on to its own closing check.
    void ExpectStoppedBeforeAnythingIsSent(const std::string& says) {
        EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::PortError);
        ASSERT_EQ(view.Messages.size(), 1u);
        const std::string message = Text(view.Messages[0]);
        EXPECT_NE(message.find(says), std::string::npos) << message;
        EXPECT_TRUE(device->Wire().empty());
        EXPECT_TRUE(SendLogLines().empty()) << "nothing was sent, so nothing is logged";
    }
};

// The port cannot be used as the settings or the system leave it.
struct TUnusableSetting {
    const char* Name;
    // Runs in the test body after SetUp, so it can replace the port that the fixture has set.
    std::function<void(TRecordingView& view)> Arrange;
    std::string Says;
};

const TUnusableSetting UnusableSettings[] = {
    {"port absent", [](TRecordingView& view) { view.Port = u"Gone UART (/dev/pts/999999)"; }, "not present"},
    {"access denied",
     [](TRecordingView&) {
         // Only the transfer's open is refused, so the check afterwards can open the port.
         platform::SerialSysCalls().Open = [refused = false](const char* path, int flags) mutable {
             // The flag lives inside the lambda, which has to be mutable to change it. The first
             // call fails as the system's open does, with -1 and errno set; later calls reach the
             // real open.
             if (refused) return ::open(path, flags);
             refused = true;
             errno = EACCES;
             return -1;
         };
     },
     "access denied"},
    {"line settings refused", [](TRecordingView&) { unit_COMM::CommBPS = u"12345"; }, "Cannot apply the line settings"},
    {"a name without a port", [](TRecordingView& view) { view.Port = u"Some device"; }, "holds no port"},
    {"a path that is no terminal", [](TRecordingView& view) { view.Port = u"/dev/null"; },
     "Cannot open port /dev/null: not a terminal."},
};

// gtest shows a row by its name.
void PrintTo(const TUnusableSetting& row, std::ostream* os) { *os << row.Name; }

class UnusableSetting : public UnusablePort, public ::testing::WithParamInterface<TUnusableSetting> {};

TEST_P(UnusableSetting, StopsBeforeAnythingIsSent) {
    GetParam().Arrange(view);
    ExpectStoppedBeforeAnythingIsSent(GetParam().Says);
    ExpectClosed(GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnusableSetting, ::testing::ValuesIn(UnusableSettings),
                         [](const ::testing::TestParamInfo<TUnusableSetting>& info) { return RowName(info.param.Name); });

// The port is held: by another open of the system's own, or by another program's lock.
struct THeldPort {
    const char* Name;
    bool ByTheSystem;  // CommPortOpen, else open and flock as another program would
};

const THeldPort HeldPorts[] = {
    {"held by another open of the port routines", true},
    {"locked by another program", false},
};

// gtest shows a row by its name.
void PrintTo(const THeldPort& row, std::ostream* os) { *os << row.Name; }

class HeldPort : public UnusablePort, public ::testing::WithParamInterface<THeldPort> {};

TEST_P(HeldPort, StopsBeforeAnythingIsSent) {
    // Both start as invalid, so the release below closes only the one that this row opened.
    platform::SerialHandle holder = platform::InvalidSerialHandle;
    int lockHolder = -1;
    if (GetParam().ByTheSystem) {
        holder = unit_COMM::CommPortOpen(pty.Path16());
        ASSERT_NE(holder, platform::InvalidSerialHandle);
    } else {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test program.
        lockHolder = ::open(pty.Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(lockHolder, 0);
        // A flock belongs to the open file and not to the process, so this lock also stands
        // against the transfer's own open in the same program. LOCK_NB makes a lock already taken
        // fail at once instead of hanging the test.
        ASSERT_EQ(::flock(lockHolder, LOCK_EX | LOCK_NB), 0);
    }
    ExpectStoppedBeforeAnythingIsSent("in use by another program");
    // Released only after the transfer has been refused, but before ExpectClosed, which has to
    // open the port itself.
    if (holder != platform::InvalidSerialHandle) unit_COMM::CommPortClose(holder);
    if (lockHolder >= 0) ::close(lockHolder);
    ExpectClosed(GetParam().Name);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldPort, ::testing::ValuesIn(HeldPorts),
                         [](const ::testing::TestParamInfo<THeldPort>& info) { return RowName(info.param.Name); });

TEST_F(Transfer, AccessDeniedNamesTheGroupThatMayUseTheDevice) {
    // Our own pseudo-terminal, opened up to its group so that joining it would help.
    ASSERT_EQ(chmod(pty.Path.c_str(), 0660), 0);
    // Every open is refused here, so the test ends without ExpectClosed, whose own open would fail
    // as well.
    platform::SerialSysCalls().Open = [](const char*, int) {
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::PortError);
    ASSERT_EQ(view.Messages.size(), 1u);
    // The group is looked up because its name depends on the system. An empty one ends the test,
    // as there would be no name to look for in the message.
    const std::string group = platform::SerialDeviceGroup(pty.Path16());
    ASSERT_FALSE(group.empty());
    const std::string message = Text(view.Messages[0]);
    EXPECT_NE(message.find("Cannot open port " + pty.Path + ": access denied. Join the group '" + group + "'"),
              std::string::npos)
        << message;
}

TEST_F(Transfer, AnEntryThatCannotBeEncodedStopsEverythingBeforeThePortOpens) {
    unit_File::SetPrgType(200, u"PC");
    // Written straight into the table, past SetPrgTime, to get an hour that is not a number into
    // an entry.
    unit_File::Prg[200].HH = u"8h";
    bool opened = false;
    // The call is noted and passed on to the real open, so the port still works. The flag has to
    // be read before ExpectClosed, which opens the port through this same hook.
    platform::SerialSysCalls().Open = [&opened](const char* path, int flags) {
        opened = true;
        return open(path, flags);
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::EntryError);
    EXPECT_FALSE(opened) << "the port was opened for a table that cannot be sent";
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_NE(Text(view.Messages[0]).find("entry 200"), std::string::npos) << Text(view.Messages[0]);
    EXPECT_TRUE(device->Wire().empty());
    EXPECT_TRUE(SendLogLines().empty());
    ExpectClosed("after an entry error");
}

TEST_F(Transfer, ASendLogErrorReachesTheOperatorAfterTheClosingSteps) {
    // After frame 2 the log can no longer be written: a directory stands in its place.
    device->OnFrame = [this](int frame) {
        if (frame != 2) return;
        // The file has to go first, as a directory cannot take a name in use. Frame 2 was logged
        // before it went out, so frame 3 is the first whose logging fails.
        std::filesystem::remove(dir / "SendLog.Dat");
        std::filesystem::create_directory(dir / "SendLog.Dat");
    };
    bool closedBeforeError = false;
    try {
        unit_Transfer::btn_SendClick(view);
        ADD_FAILURE() << "the send-log error did not reach the caller";
    } catch (const unit_File::EInOutError& e) {
        // The state is taken inside the handler, which proves that the closing steps were done
        // before the error reached the caller.
        closedBeforeError = !unit_COMM::CommFlag && !view.CommPanelShown && view.StyleEnabled && view.Progress == 0;
        EXPECT_NE(std::string(e.what()).find("SendLog.Dat"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(closedBeforeError);
    // A frame is logged before it is sent, so the failure at frame 3 leaves three frames on the
    // wire.
    EXPECT_EQ(device->Wire().size(), 3u * 79) << "the frame that could not be logged must not go out";
    ExpectClosed("after a send-log error");
}

TEST_F(Transfer, ASecondSendDuringATransferIsIgnored) {
    std::vector<unit_Transfer::TTransferResult> nested;
    view.OnProcessMessages = [&](int progress) {
        // The second press comes from within the message processing of the running transfer, as a
        // click in a window would.
        if (progress == 3) nested.push_back(unit_Transfer::btn_SendClick(view));
    };
    EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent);
    // Exactly one Busy: the inner call returned at once and did not process messages at progress 3
    // itself.
    EXPECT_EQ(nested, std::vector<unit_Transfer::TTransferResult>{unit_Transfer::TTransferResult::Busy});
    EXPECT_EQ(device->Frames.size(), 15u) << "one transfer, every frame once";
    // One timestamp and 15 frames: the ignored press has left no line of its own in the log.
    EXPECT_EQ(SendLogLines().size(), 16u);
    ExpectClosed("after an ignored second press");
}

}  // namespace
