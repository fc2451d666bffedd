// Faults from outside, over real files and pseudo-terminals: a device that
// goes away or floods the line, a send log or a directory that cannot be
// written, a full file system, a port another program holds, a schedule file
// that vanishes or changes after it was listed.
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "comm_recv.h"
#include "exclusive_mode.h"
#include "fixture.h"
#include "platform/serial_posix.h"
#include "pty_device.h"
#include "transfer_view.h"

namespace {

using namespace std::chrono_literals;

// Usable again: every closing step of the transfer ran.
void ExpectRestored(const TRecordingView& view, const std::string& what) {
    EXPECT_TRUE(view.StyleEnabled) << what << ": the style button stayed disabled";
    EXPECT_FALSE(view.CommPanelShown) << what << ": the Comm panel stayed open";
    EXPECT_TRUE(view.SetupEnabled) << what << ": the setup panel stayed disabled";
    EXPECT_EQ(view.Progress, 0) << what << ": the progress bar kept its position";
}

// File permissions hold for root only when it gives up its file privileges:
// the calling thread checks file access as "nobody" while this lives.
class TOrdinaryUser {
public:
    TOrdinaryUser() {
        if (::geteuid() != 0) return;
        ::setfsuid(65534);
        dropped_ = static_cast<int>(::setfsuid(static_cast<uid_t>(-1))) == 65534;
    }
    ~TOrdinaryUser() {
        if (dropped_) ::setfsuid(0);
    }
    TOrdinaryUser(const TOrdinaryUser&) = delete;
    TOrdinaryUser& operator=(const TOrdinaryUser&) = delete;
    bool Dropped() const { return dropped_ || ::geteuid() != 0; }

private:
    bool dropped_ = false;
};

// True when path really cannot be opened for writing now (the fault is in place).
bool Unwritable(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return true;
}

// Every line of a send log is a timestamp or a whole, sound frame line.
void ExpectSoundLog(const std::string& log, size_t frames, const std::string& what) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << what << ": the log ends inside a line";
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), frames + 1) << what;
    EXPECT_EQ(lines[0].size(), 15u) << what << ": timestamp line '" << lines[0] << "'";
    for (size_t i = 1; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 238u) << what << ": line " << i + 1;
        std::vector<uint8_t> bytes;
        for (size_t k = 1; k + 2 < lines[i].size(); k += 3)
            bytes.push_back(static_cast<uint8_t>(std::stoi(lines[i].substr(k, 2), nullptr, 16)));
        const unit_Transfer::TFrameCheck check = unit_Transfer::CheckFrame(bytes);
        EXPECT_TRUE(check.OK()) << what << ": line " << i + 1 << ": " << check.Faults();
        EXPECT_EQ(check.Block, static_cast<int>(i - 1)) << what << ": line " << i + 1;
    }
}

class Faults : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        platform::FakeClockStart(1000);
        unit_COMM::CommBPS = u"115200";
        unit_COMM::CommParity = u"None";
        unit_COMM::CommDBit = u"8";
        unit_COMM::CommSBit = u"1";
        view.Port = u"Test device (" + pty.Path16() + u")";
        // Ordinary users may open the test's own terminal too (see TOrdinaryUser).
        ::fchmod(pty.Slave, 0666);
    }
    void UseStyle(const std::u16string& style) {
        if (style == u"One") unit_Transfer::btn_SendStyleClick(view);
    }
    // A schedule with something in every block.
    static void FillTable() {
        for (int i = 1; i <= unit_File::PrgMax; ++i) {
            unit_File::SetPrgType(i, i % 3 == 0 ? u"SPC" : u"PC");
            unit_File::SetPrgTime(i, unit_File::TPrgTimeField::HH, unit_File::FormatNum(i % 24, 2));
        }
        unit_File::RenumberPrg();
    }
    std::string LogPath() const { return (dir / "SendLog.Dat").string(); }

    TPty pty;
    TRecordingView view;
};

// ------------------------------------------------------------- the device goes away

TEST_F(Faults, DeviceGoneMidTransferStopsWithThePortNamed) {
    // Broadcast finds out on writing frame 5 (logged first, then cut back out
    // of the log, as it never went out); addressed on waiting for the reply to frame 4.
    const std::pair<std::u16string, size_t> styles[] = {{u"All", 5}, {u"One", 5}};
    for (const auto& [style, framesLogged] : styles) {
        const std::string what = unit_File::TextToUtf8(style) + " style";
        SCOPED_TRACE(what);
        unit_File::InitUnitFile();
        unit_File::App.Path = unit_File::Utf8ToText(dir.string() + "/");
        std::filesystem::remove(dir / "SendLog.Dat");
        TPty device;
        ::fchmod(device.Slave, 0666);
        view = TRecordingView{};
        view.Port = u"Test device (" + device.Path16() + u")";
        UseStyle(style);
        FillTable();

        TScriptedDevice script(device);
        platform::SerialHandle used = platform::InvalidSerialHandle;
        // Answers frames 0 to 3; after frame 4 the cable is pulled.
        script.Answer = [](int) { return TScriptedDevice::TReply{{0x06}, 10}; };
        script.OnFrame = [&](int frame) {
            used = unit_COMM::CommHandle;
            if (frame == 4) device.CloseMaster();
        };
        const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);

        EXPECT_EQ(result, unit_Transfer::TTransferResult::PortError);
        ASSERT_EQ(view.Messages.size(), 1u);
        const std::string message = unit_File::TextToUtf8(view.Messages[0]);
        EXPECT_NE(message.find(device.Path), std::string::npos) << "the message names the port: " << message;
        EXPECT_FALSE(unit_COMM::CommFlag);
        EXPECT_EQ(unit_COMM::CommHandle, platform::InvalidSerialHandle);
        EXPECT_EQ(platform::SerialHandleFd(used), -1) << "the port was left open";
        ExpectRestored(view, what);
        EXPECT_FALSE(unit_Transfer::SendRunning);
        ExpectSoundLog(FileBytes("SendLog.Dat"), framesLogged, what);

        // And the next transfer runs.
        view.Port = u"Not Comm";
        view.Messages.clear();
        if (style == u"One") unit_Transfer::btn_SendStyleClick(view);
        EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::Sent);
        EXPECT_TRUE(view.Messages.empty());
    }
}

// ------------------------------------------------------------- the device floods the line

// Writes to the master side as fast as the line takes it, until told to stop
// or until a generous limit, so that a reader that never stops still ends.
class TFlood {
public:
    explicit TFlood(TPty& pty) : pty_(pty) {
        thread_ = std::thread([this] {
            const std::vector<uint8_t> chunk(4096, 0x55);
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (!stop_ && std::chrono::steady_clock::now() < limit) {
                const ssize_t n = ::write(pty_.Master, chunk.data(), chunk.size());
                if (n > 0) {
                    written_ += static_cast<size_t>(n);
                    continue;
                }
                pollfd p{pty_.Master, POLLOUT, 0};
                ::poll(&p, 1, 5);
            }
            ranOut_ = !stop_;
        });
        // Going once the line holds the first bytes.
        while (written_ == 0) std::this_thread::sleep_for(1ms);
    }
    ~TFlood() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The flood had to end by itself: the reader did not.
    bool RanOut() const { return ranOut_; }

private:
    TPty& pty_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ranOut_{false};
    std::atomic<size_t> written_{0};
};

// The most a reply may hold before the rest is left for later.
constexpr size_t FloodReplyBound = 64 * 1024;

TEST_F(Faults, FloodWhileAReplyIsAwaitedEndsTheWaitWithBoundedMemory) {
    unit_COMM::CommHandle = unit_COMM::CommPortOpen(pty.Path16());
    ASSERT_NE(unit_COMM::CommHandle, platform::InvalidSerialHandle);
    ASSERT_TRUE(unit_COMM::CommDCBSet(unit_COMM::CommHandle));
    unit_COMM::CommFlag = true;
    TFlood flood(pty);
    const std::u16string reply = CommRecvOrTimeUp();
    const bool ended = !flood.RanOut();
    flood.Stop();
    EXPECT_TRUE(ended) << "the reply wait went on as long as the flood";
    EXPECT_NE(reply, u"TimeUp");
    EXPECT_FALSE(reply.empty());
    EXPECT_LE(reply.size(), FloodReplyBound) << "the reply grew with the flood";
    unit_COMM::CommPortClose(unit_COMM::CommHandle);
}

TEST_F(Faults, FloodDuringAnAddressedTransferLetsItEnd) {
    UseStyle(u"One");
    TScriptedDevice script(pty);
    std::unique_ptr<TFlood> flood;
    script.OnFrame = [&](int frame) {
        if (frame == 0) flood = std::make_unique<TFlood>(pty);
    };
    // The flood runs in real time, the transfer on the fake clock: input
    // waiting before a frame is discarded, so at each wait give the flood the
    // real moment it needs to fill the line again.
    platform::FakeClockOnWait([&] {
        script.Look();
        if (!flood) return;
        pollfd p{pty.Slave, POLLIN, 0};
        ::poll(&p, 1, 1000);
    });
    const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);
    const bool ended = flood && !flood->RanOut();
    if (flood) flood->Stop();
    EXPECT_TRUE(ended) << "the transfer went on as long as the flood";
    // Any answer counts: the flood answers every frame.
    EXPECT_EQ(result, unit_Transfer::TTransferResult::Sent);
    ExpectRestored(view, "flood");
    EXPECT_FALSE(unit_COMM::CommFlag);
}

// ------------------------------------------------------------- the send log cannot be written

struct TLogFault {
    const char* name;
    bool logExists;       // a SendLog.Dat with content is there
    mode_t logMode;
    mode_t directoryMode;
};

const TLogFault LogFaults[] = {
    {"read-only send log", true, 0444, 0777},
    {"program directory not writable, no send log yet", false, 0, 0555},
};

// gtest shows a row by its name.
void PrintTo(const TLogFault& row, std::ostream* os) { *os << row.name; }

class UnwritableSendLog : public Faults,
                          public ::testing::WithParamInterface<std::tuple<TLogFault, std::u16string>> {};

TEST_P(UnwritableSendLog, FailsEveryTransferBeforeAByteIsWritten) {
    const auto& [fault, style] = GetParam();
    FillTable();
    const unit_File::TProgram before = unit_File::Prg[17];
    const std::string what = std::string(fault.name) + ", " + unit_File::TextToUtf8(style) + " style";
    SCOPED_TRACE(what);
    const std::string oldLog = "20261221 101500\r\n";
    if (fault.logExists) {
        PutFile("SendLog.Dat", oldLog);
        ::chmod(LogPath().c_str(), fault.logMode);
    }
    ::chmod(dir.c_str(), fault.directoryMode);
    UseStyle(style);
    TScriptedDevice script(pty);
    script.Answer = [](int) { return TScriptedDevice::TReply{{0x06}, 10}; };

    TOrdinaryUser user;
    ASSERT_TRUE(user.Dropped()) << "cannot check file access as an ordinary user";
    ASSERT_TRUE(Unwritable(dir / "SendLog.Dat")) << "the fault is not in place";
    try {
        unit_Transfer::btn_SendClick(view);
        ADD_FAILURE() << "the transfer did not fail";
    } catch (const unit_File::EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(LogPath()), std::string::npos)
            << "the error names the send log: " << e.what();
        EXPECT_EQ(e.ErrorCode, EACCES) << e.what();
    }
    EXPECT_TRUE(script.Wire().empty()) << script.Wire().size() << " bytes reached the device";
    if (fault.logExists)
        EXPECT_EQ(FileBytes("SendLog.Dat"), oldLog);
    else
        EXPECT_FALSE(std::filesystem::exists(dir / "SendLog.Dat"));
    EXPECT_FALSE(unit_COMM::CommFlag) << "the port stayed open";
    ExpectRestored(view, what);
    EXPECT_EQ(unit_File::Prg[17], before);
    EXPECT_FALSE(unit_Transfer::SendRunning);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnwritableSendLog,
                         ::testing::Combine(::testing::ValuesIn(LogFaults), ::testing::Values(u"All", u"One")),
                         [](const ::testing::TestParamInfo<std::tuple<TLogFault, std::u16string>>& info) {
                             return RowName(std::string(std::get<0>(info.param).name) + " " +
                                            unit_File::TextToUtf8(std::get<1>(info.param)));
                         });

// ------------------------------------------------------------- saving fails

// A schedule file that was there before a failed save.
class SaveFaults : public FreshState {
protected:
    void PutEarlierSchedule(const std::filesystem::path& where) {
        unit_File::App.Path = unit_File::Utf8ToText(where.string() + "/");
        unit_File::SetPrgType(1, u"CO");
        unit_File::SetPrgTime(1, unit_File::TPrgTimeField::HH, u"07");
        unit_File::WriteEvent(u"Plan");
        earlier = Bytes(where / "Plan.DOV");
        // The table now holds a longer schedule than the earlier file.
        for (int i = 1; i <= unit_File::PrgMax; ++i) {
            unit_File::SetPrgType(i, u"PC");
            unit_File::SetPrgTime(i, unit_File::TPrgTimeField::SS, u"59");
        }
    }
    static std::string Bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        EXPECT_TRUE(in.good()) << "missing file " << p;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void ExpectFailedSave(const std::filesystem::path& where, const char* reason) {
        const std::string file = (where / "Plan.DOV").string();
        try {
            unit_File::WriteEvent(u"Plan");
            ADD_FAILURE() << "the save did not fail";
        } catch (const unit_File::EInOutError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file), std::string::npos) << "the error names the file: " << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
        EXPECT_EQ(Bytes(where / "Plan.DOV"), earlier) << "the earlier schedule file changed";
        EXPECT_EQ(unit_File::Prg[255].PCType, u"PC") << "the table changed";
    }
    std::string earlier;
};

// A small tmpfs of its own, mounted over a directory of the test's.
class TSmallFileSystem {
public:
    explicit TSmallFileSystem(const std::filesystem::path& at) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") == 0;
        error_ = errno;
    }
    ~TSmallFileSystem() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    std::string Why() const { return std::strerror(error_); }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    int error_ = 0;
};

TEST_F(SaveFaults, FullFileSystemKeepsTheEarlierFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs to fill needs root; run the tests as root";
    const std::filesystem::path small = dir / "small";
    TSmallFileSystem fs(small);
    if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.Why() << "), though root";
    PutEarlierSchedule(small);
    {
        // Fill what is left.
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(1024, 'x');
        for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size());
    }
    ExpectFailedSave(small, "No space left on device");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(small)) ++files;
    EXPECT_EQ(files, 2u) << "a temporary file was left behind";
}

// The send log on a full file system: the line that does not fit is not
// written at all, so the next transfer's timestamp starts a line of its own.
TEST_F(Faults, AFullFileSystemCutsNoSendLogLineInHalf) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs to fill needs root; run the tests as root";
    const std::filesystem::path small = dir / "small";
    TSmallFileSystem fs(small);
    if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.Why() << "), though root";
    const std::string log = (small / "SendLog.Dat").string();
    unit_File::SetSendLogPath(unit_File::Utf8ToText(log));
    // Earlier transfers fill the log's first page so far that the timestamp
    // and three frame lines fit, and the fourth frame line crosses into a page
    // the full file system no longer has.
    const std::string earlier = std::string(4096 - 17 - 3 * 240 - 100 - 2, 'x') + "\r\n";
    std::ofstream(log, std::ios::binary) << earlier;
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(1024, 'x');
        for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size());
    }
    TScriptedDevice script(pty);
    try {
        unit_Transfer::btn_SendClick(view);
        ADD_FAILURE() << "the transfer did not fail";
    } catch (const unit_File::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOSPC) << e.what();
        EXPECT_NE(std::string(e.what()).find(log), std::string::npos) << e.what();
    }
    EXPECT_EQ(script.Wire().size(), 3u * 79) << "frames 0 to 2 went out, frame 3 could not be logged";
    ExpectRestored(view, "full send log");
    std::ifstream in(log, std::ios::binary);
    const std::string after(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(after.substr(0, earlier.size()), earlier);
    ExpectSoundLog(after.substr(earlier.size()), 3, "full file system");
}

TEST_F(SaveFaults, UnwritableDirectoryKeepsTheEarlierFile) {
    PutEarlierSchedule(dir);
    ::chmod(dir.c_str(), 0555);
    TOrdinaryUser user;
    ASSERT_TRUE(user.Dropped()) << "cannot check file access as an ordinary user";
    ASSERT_TRUE(Unwritable(dir / "Other.DOV")) << "the fault is not in place";
    ExpectFailedSave(dir, "Permission denied");
}

TEST_F(SaveFaults, ReadOnlyScheduleFileIsNotReplaced) {
    PutEarlierSchedule(dir);
    // The folder may be written: only the file itself is protected.
    ::chmod(dir.c_str(), 0777);
    ::chmod((dir / "Plan.DOV").c_str(), 0444);
    TOrdinaryUser user;
    ASSERT_TRUE(user.Dropped()) << "cannot check file access as an ordinary user";
    ExpectFailedSave(dir, "Permission denied");
}

// ------------------------------------------------------------- a port another program holds

TEST_F(Faults, PortHeldByAnotherProgramIsRefusedAsBusy) {
    // Where the holder's exclusive mode cannot be read back, every other check
    // still runs and the test ends as skipped with the reason.
    const std::string noExclusiveQuery = ExclusiveQueryUnsupported(pty.Slave);
    for (const std::u16string style : {u"All", u"One"}) {
        SCOPED_TRACE(unit_File::TextToUtf8(style));
        view = TRecordingView{};
        view.Port = u"Test device (" + pty.Path16() + u")";
        UseStyle(style);
        // The other program holds the port the way this one does.
        const int holder = ::open(pty.Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0) << std::strerror(errno);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
        TScriptedDevice script(pty);

        EXPECT_EQ(unit_Transfer::btn_SendClick(view), unit_Transfer::TTransferResult::PortError);
        if (noExclusiveQuery.empty()) {
            int exclusive = -1;
            ASSERT_EQ(::ioctl(holder, TIOCGEXCL, &exclusive), 0) << std::strerror(errno);
            EXPECT_EQ(exclusive, 0) << "the refused open left the other program's port in exclusive mode";
        }
        ::close(holder);

        ASSERT_EQ(view.Messages.size(), 1u);
        const std::string message = unit_File::TextToUtf8(view.Messages[0]);
        EXPECT_NE(message.find(pty.Path), std::string::npos) << message;
        EXPECT_NE(message.find("in use"), std::string::npos) << message;
        EXPECT_TRUE(script.Wire().empty()) << "bytes reached the device";
        EXPECT_FALSE(std::filesystem::exists(dir / "SendLog.Dat")) << "frames were logged as sent";
        EXPECT_FALSE(unit_COMM::CommFlag);
        ExpectRestored(view, "busy port");
    }
    if (!noExclusiveQuery.empty()) GTEST_SKIP() << noExclusiveQuery;
}

// ------------------------------------------------------------- the listed file vanishes or changes

class FakeNameBox : public unit_File::TNameBox {
public:
    void Clear() override { Items.clear(); }
    void AddItem(const std::u16string& item) override { Items.push_back(item); }
    std::vector<std::u16string> Items;
};

struct TFileChange {
    const char* name;
    void (*change)(const std::filesystem::path& file);
    const char16_t* firstType;  // of entry 1 afterwards: what the new content holds, or empty
};

const TFileChange FileChanges[] = {
    {"deleted", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, u""},
    {"replaced by a directory",
     [](const std::filesystem::path& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directory(f);
     },
     u""},
    {"made unreadable", [](const std::filesystem::path& f) { ::chmod(f.c_str(), 0); }, u""},
    {"a dangling link", [](const std::filesystem::path& f) {
         std::filesystem::remove(f);
         std::filesystem::create_symlink(f.parent_path() / "nowhere.DOV", f);
     },
     u""},
    {"emptied", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); }, u""},
    {"rewritten with one line and no line end",
     [](const std::filesystem::path& f) { std::ofstream(f, std::ios::binary) << "SPC,001,,,,"; }, u"SPC"},
};

// gtest shows a row by its name.
void PrintTo(const TFileChange& row, std::ostream* os) { *os << row.name; }

class ListedScheduleFile : public Faults, public ::testing::WithParamInterface<TFileChange> {};

TEST_P(ListedScheduleFile, VanishesOrChanges) {
    const TFileChange& change = GetParam();
    FillTable();
    unit_File::WriteEvent(u"Plan");
    FakeNameBox box;
    unit_File::SetEvent(box, {u"Plan.DOV"});
    ASSERT_EQ(box.Items, std::vector<std::u16string>{u"Plan"});
    const std::filesystem::path file = dir / "Plan.DOV";
    change.change(file);
    {
        TOrdinaryUser user;
        ASSERT_TRUE(user.Dropped());
        unit_File::ReadEvent(box.Items[0]);
    }
    for (int i = 2; i <= unit_File::PrgMax; ++i) ASSERT_EQ(unit_File::Prg[i], unit_File::TProgram{}) << "entry " << i;
    EXPECT_EQ(unit_File::Prg[1].PCType, change.firstType) << "entry 1";
}

INSTANTIATE_TEST_SUITE_P(Rows, ListedScheduleFile, ::testing::ValuesIn(FileChanges),
                         [](const ::testing::TestParamInfo<TFileChange>& info) { return RowName(info.param.name); });

// ------------------------------------------------------------- a hand-edited file

class HandEditedFile : public FreshState {};

TEST_F(HandEditedFile, AMegabyteFieldGivesAMessageOfOneLine) {
    PutFile("Huge.DOV", "PC,001,00,00,00," + std::string(1 << 20, '9') + "x\r\n");
    unit_File::ReadEvent(u"Huge");
    ASSERT_EQ(unit_File::Prg[1].ms.size(), (1u << 20) + 1);
    const std::string quoted = "'" + std::string(40, '9') + "...' (1048577 characters)";
    try {
        unit_Transfer::CheckPrgEncodable();
        ADD_FAILURE() << "the field was encoded";
    } catch (const unit_Transfer::TFrameEncodeError& e) {
        EXPECT_EQ(std::string(e.what()), "entry 1, field ms: " + quoted + " is not a valid integer value");
    }
    try {
        unit_File::StrToInt(unit_File::Prg[1].ms);
        ADD_FAILURE() << "the field was converted";
    } catch (const unit_File::EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), quoted + " is not a valid integer value");
    }
    // A short text is quoted whole, and a character beyond U+FFFF is never cut in two.
    EXPECT_EQ(unit_File::QuotedText(u"x1"), "'x1'");
    const std::u16string pairs = std::u16string(39, u'a') + u"\U0001F480" + u"bc";
    EXPECT_EQ(unit_File::QuotedText(pairs), "'" + std::string(39, 'a') + "...' (43 characters)");
}

}  // namespace
