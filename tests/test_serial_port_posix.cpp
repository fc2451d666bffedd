// The POSIX serial layer over real pseudo-terminals, and with injected system-call faults.
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "fixture.h"
#include "platform/errors.h"
#include "platform/serial.h"
#include "platform/serial_posix.h"
#include "pty_device.h"

using platform::SerialHandle;

namespace {

// Exercises unit_COMM and the platform serial functions against a pseudo-terminal: the layer opens
// the slave side as its port, while the test plays the device through pty.Deliver and pty.Drain.
// The fixture sets the line defaults before each test, and OpenConfigured gives an open port that
// is already set up. Parameterised suites swap entries of platform::SerialSysCalls() to record,
// fake or fail single system calls and then look at the result, the last error and the line
// itself. Many of those lambdas capture test locals by reference, so they must not be called once
// the test body has ended.
class SerialPort : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        // The line texts are globals that LineSetting and others overwrite, so each test begins by
        // setting them afresh.
        unit_COMM::CommSetLineDefaults();
    }
    // Reads the state through the test's own slave descriptor. Terminal settings belong to the
    // terminal and not to a descriptor, so this shows what the port layer set and still works
    // after its handle is closed.
    termios Line() {
        termios t{};
        EXPECT_EQ(tcgetattr(pty.Slave, &t), 0);
        return t;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed open
    // is therefore reported and the invalid handle is still returned, so the test runs on.
    SerialHandle OpenConfigured() {
        const SerialHandle h = unit_COMM::CommPortOpen(pty.Path16());
        EXPECT_NE(h, platform::InvalidSerialHandle) << "open " << pty.Path << ": " << platform::LastError();
        EXPECT_TRUE(unit_COMM::CommDCBSet(h)) << platform::SysErrorMessage(platform::LastError());
        return h;
    }
    TPty pty;
};

TEST_F(SerialPort, LineSettingsMakeACookedTerminalRaw115200_8N1) {
    const termios before = Line();
    // The start must be cooked with echo on; otherwise the checks below for cleared flags would
    // pass even if nothing had been set.
    ASSERT_TRUE(before.c_lflag & ICANON) << "openpty should leave the line cooked";
    ASSERT_TRUE(before.c_lflag & ECHO);

    const SerialHandle h = OpenConfigured();
    const termios t = Line();
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(cfgetispeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    // Comparing with both bits demands that both are set; a plain truth test would pass with just
    // one of them.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | ICRNL | INLCR | IGNCR | BRKINT));
    EXPECT_FALSE(t.c_oflag & OPOST);
    // With VMIN and VTIME both 0 a raw read returns at once, with 0 bytes when nothing is queued.
    // Reading a byte therefore never blocks, and waiting is left to SerialWaitInput.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    EXPECT_EQ(unit_COMM::DCBData.BaudRate, 115200u);
    EXPECT_EQ(unit_COMM::DCBData.Flags, 1u);
    // Reads the settings back through the handle too: no parity and one stop bit are both coded as
    // 0 in TDCB.
    platform::TDCB back;
    ASSERT_TRUE(platform::SerialGetState(h, back));
    EXPECT_EQ(back.BaudRate, 115200u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, 0);
    EXPECT_EQ(back.StopBits, 0);
    EXPECT_TRUE(unit_COMM::CommPortClose(h));
}

struct TLineCase {
    const char* Name;
    const char16_t* Parity;
    const char16_t* DataBits;
    const char16_t* StopBits;
    // When false, CommDCBSet must refuse the texts with EINVAL and Expected is not looked at.
    bool Applies;
    tcflag_t Expected;  // CSIZE | PARENB | PARODD | CSTOPB as the line ends up
};

// The parity text is matched with its case: "Even" adds PARENB to CS8, while "even" matches
// nothing and leaves CS8 alone.
const TLineCase LineCases[] = {
    {"Even parity is generated, not checked", u"Even", u"8", u"1", true, CS8 | PARENB},
    {"Odd parity", u"Odd", u"8", u"1", true, CS8 | PARENB | PARODD},
    {"lower-case even keeps the parity the port had (none)", u"even", u"8", u"1", true, CS8},
    {"7 data bits", u"None", u"7", u"1", true, CS7},
    {"\"2\" stop bits gives code 1, one and a half, which termios lacks", u"None", u"8", u"2", false, 0},
    {"9 data bits are refused", u"None", u"9", u"1", false, 0},
    {"a stop-bit text that is no number is refused", u"None", u"8", u"one", false, 0},
};

// gtest shows a row by its name.
void PrintTo(const TLineCase& row, std::ostream* os) { *os << row.Name; }

class LineSetting : public SerialPort, public ::testing::WithParamInterface<TLineCase> {};

// A pseudo-terminal keeps only 8 data bits without parity, so the rows look
// at the line state as handed to the driver.
TEST_P(LineSetting, TextsReachTheLine) {
    const TLineCase& c = GetParam();
    std::optional<termios> applied;
    // Keeps the requested state and reports success without touching the pseudo-terminal, which
    // would drop parity and 7-bit characters.
    platform::SerialSysCalls().TcSetAttr = [&](int, int, const termios* t) {
        applied = *t;
        return 0;
    };
    // Gives the real state until something was set and the recorded one afterwards. A layer that
    // reads back what it set then finds its own values; the real state would look like a refused
    // setting.
    platform::SerialSysCalls().TcGetAttr = [&](int fd, termios* t) {
        if (!applied) return tcgetattr(fd, t);
        *t = *applied;
        return 0;
    };
    unit_COMM::CommParity = c.Parity;
    unit_COMM::CommDBit = c.DataBits;
    unit_COMM::CommSBit = c.StopBits;
    const SerialHandle h = unit_COMM::CommPortOpen(pty.Path16());
    ASSERT_NE(h, platform::InvalidSerialHandle) << c.Name;
    EXPECT_EQ(unit_COMM::CommDCBSet(h), c.Applies) << c.Name;
    // EXPECT followed by an if, not ASSERT, so that a missing state is never dereferenced and the
    // port is still closed below.
    if (c.Applies) {
        EXPECT_TRUE(applied) << c.Name;
        if (applied) {
            EXPECT_EQ(applied->c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.Expected) << c.Name;
            EXPECT_FALSE(applied->c_iflag & (INPCK | PARMRK | ISTRIP)) << c.Name << ": parity must never be checked";
        }
    } else {
        EXPECT_FALSE(applied) << c.Name << ": a refused setting must not reach the line";
        EXPECT_EQ(platform::LastError(), uint32_t(EINVAL)) << c.Name;
    }
    unit_COMM::CommPortClose(h);
}

// gtest takes only letters, digits and underscores in these names and wants them unique, so the
// row text goes through RowName.
INSTANTIATE_TEST_SUITE_P(Rows, LineSetting, ::testing::ValuesIn(LineCases),
                         [](const ::testing::TestParamInfo<TLineCase>& info) { return RowName(info.param.Name); });

// No call is replaced here. POSIX lets tcsetattr report success when only some of the changes were
// taken, so success alone proves nothing: a line left without the wanted parity must be refused
// with EINVAL.
TEST_F(SerialPort, ASettingTheDriverDoesNotTakeIsRefused) {
    unit_COMM::CommParity = u"Even";  // a pseudo-terminal drops parity
    const SerialHandle h = unit_COMM::CommPortOpen(pty.Path16());
    ASSERT_NE(h, platform::InvalidSerialHandle);
    EXPECT_FALSE(unit_COMM::CommDCBSet(h));
    EXPECT_EQ(platform::LastError(), uint32_t(EINVAL));
    unit_COMM::CommPortClose(h);
}

TEST_F(SerialPort, AllByteValuesPassUnchangedBothWays) {
    const SerialHandle h = OpenConfigured();
    TBytes all(256);
    // All 256 values include those a cooked line would act on or change, such as 0x03, 0x0A, 0x0D,
    // 0x11 and 0x13.
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);

    uint32_t written = 0;
    ASSERT_TRUE(platform::SerialWrite(h, all.data(), 256, written));
    EXPECT_EQ(written, 256u);
    TBytes seen;
    // The bytes may arrive in several parts, so they are gathered until 256 are there. Each empty
    // drain sleeps 1 ms, which bounds the wait at 1000 tries, about a second or somewhat more.
    for (int tries = 0; tries < 1000 && seen.size() < 256; ++tries) {
        const TBytes part = pty.Drain();
        seen.insert(seen.end(), part.begin(), part.end());
        if (part.empty()) usleep(1000);
    }
    EXPECT_EQ(seen, all) << "bytes written to the port were changed on the way";

    pty.Deliver(all);
    ASSERT_TRUE(platform::SerialWaitInput(h, 1000));
    uint32_t queued = 0;
    ASSERT_TRUE(platform::SerialQueued(h, queued));
    EXPECT_EQ(queued, 256u);
    // The loop below ends when SerialReadByte returns false on the emptied queue; a read that
    // blocked there would hang the test.
    TBytes read;
    uint8_t byte;
    while (platform::SerialReadByte(h, byte)) read.push_back(byte);
    EXPECT_EQ(read, all) << "bytes from the device were changed on the way";
    unit_COMM::CommPortClose(h);
}

TEST_F(SerialPort, APortInUseIsRefusedAsBusy) {
    const SerialHandle first = unit_COMM::CommPortOpen(pty.Path16());
    ASSERT_NE(first, platform::InvalidSerialHandle);
    // A flock lock belongs to the open file description and not to the process, so a second open
    // within this process conflicts just like one from another program.
    const SerialHandle second = unit_COMM::CommPortOpen(pty.Path16());
    EXPECT_EQ(second, platform::InvalidSerialHandle);
    EXPECT_EQ(platform::ErrorKind(platform::LastError()), platform::TErrorKind::Busy)
        << platform::SysErrorMessage(platform::LastError());
    unit_COMM::CommPortClose(first);
    const SerialHandle again = unit_COMM::CommPortOpen(pty.Path16());
    EXPECT_NE(again, platform::InvalidSerialHandle) << "closing must release the port";
    unit_COMM::CommPortClose(again);
}

// Opens the port in a child process as user "nobody" (as the user it is when
// not root): true when the open succeeded.
bool OrdinaryUserGetsThePort(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        // Root passes permission checks and some exclusive-use checks, so a port that stayed
        // refused would go unnoticed without giving up root. Exit code 2 means that this failed, 1
        // that the open was refused; both give false.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        const SerialHandle h = platform::SerialOpen(unit_File::Utf8ToText(path));
        // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
        // which would otherwise print test output twice. Ending the child also closes its port.
        _exit(h == platform::InvalidSerialHandle ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct TSenderEnd {
    const char* Name;
    int Signal;  // the sender is killed with it while it holds the port; 0: it closes the port
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TSenderEnd& row, std::ostream* os) { *os << row.Name; }

const TSenderEnd SenderEnds[] = {
    {"closed", 0}, {"killed by SIGTERM without closing", SIGTERM}, {"killed by SIGKILL", SIGKILL}};

class NextSender : public SerialPort, public ::testing::WithParamInterface<TSenderEnd> {};

// The line stays open on the test's side all along, as a virtual device keeps it.
TEST_P(NextSender, GetsThePortHoweverTheLastOneEnded) {
    const TSenderEnd& c = GetParam();
    // Lets the "nobody" child open the device at all; without it a permission error would look
    // like a port that is still held.
    ASSERT_EQ(chmod(pty.Path.c_str(), 0666), 0);
    // The sender writes one byte here when it is ready, so the parent does not depend on timing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t sender = fork();
    if (sender == 0) {
        const SerialHandle h = platform::SerialOpen(pty.Path16());
        if (h == platform::InvalidSerialHandle) _exit(1);
        // Closing comes before the ready byte, so the parent goes on only after the port was given
        // up.
        if (c.Signal == 0) platform::SerialClose(h);
        char byte = 'x';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        if (c.Signal == 0) _exit(0);
        // Holds the port until the signal arrives. Neither signal has a handler set here, so no
        // closing code of the layer runs and the kernel alone has to clean up.
        pause();
        _exit(0);
    }
    // The parent must drop its own write end. Otherwise the read below would wait forever when the
    // sender exits without writing; now it returns 0 and got becomes false.
    close(ready[1]);
    char byte = 0;
    const bool got = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (got && c.Signal != 0) {
        // While it holds the port nobody else gets it.
        EXPECT_EQ(unit_COMM::CommPortOpen(pty.Path16()), platform::InvalidSerialHandle);
        kill(sender, c.Signal);
    }
    int status = 0;
    // Only once the sender is reaped are its descriptors surely closed. Waiting before the ASSERT
    // also means that a failed row leaves no child behind.
    waitpid(sender, &status, 0);
    ASSERT_TRUE(got) << "the sender did not get the port";
    EXPECT_TRUE(OrdinaryUserGetsThePort(pty.Path)) << "the port stayed refused";
    const SerialHandle again = unit_COMM::CommPortOpen(pty.Path16());
    EXPECT_NE(again, platform::InvalidSerialHandle);
    unit_COMM::CommPortClose(again);
}

INSTANTIATE_TEST_SUITE_P(Rows, NextSender, ::testing::ValuesIn(SenderEnds),
                         [](const ::testing::TestParamInfo<TSenderEnd>& info) { return RowName(info.param.Name); });

TEST_F(SerialPort, ClosingGivesTheLineBackAsItWasFound) {
    // A terminal named by mistake: cooked, echo, its own speed and characters.
    termios found = Line();
    cfsetospeed(&found, B9600);
    cfsetispeed(&found, B9600);
    found.c_cc[VINTR] = 0x07;
    ASSERT_EQ(tcsetattr(pty.Slave, TCSANOW, &found), 0);
    // Read again because the driver may alter what it was asked for; the comparison needs the
    // state that really took effect.
    found = Line();
    const SerialHandle h = OpenConfigured();
    const termios during = Line();
    // Shows that the line did change in between. Without this, a port layer that set nothing would
    // pass the checks below.
    ASSERT_EQ(cfgetospeed(&during), B115200) << "the line was not set up";
    ASSERT_TRUE(unit_COMM::CommPortClose(h));
    const termios after = Line();
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), B9600);
    EXPECT_EQ(cfgetispeed(&after), B9600);
    EXPECT_EQ(after.c_cc[VINTR], 0x07);
    // Configuring sets VMIN to 0, so this catches a restore that brings back the flags but forgets
    // the control characters.
    EXPECT_EQ(after.c_cc[VMIN], found.c_cc[VMIN]);
}

TEST_F(SerialPort, InputWaitingIsDiscardedOnRequest) {
    const SerialHandle h = OpenConfigured();
    pty.Deliver({0x06, 0x15, 'T'});
    uint32_t queued = 0;
    ASSERT_TRUE(platform::SerialQueued(h, queued));
    ASSERT_EQ(queued, 3u);
    // The discard works once, on what is queued at that moment: 3 bytes go to 0, and the byte
    // delivered next must still be readable.
    EXPECT_TRUE(unit_COMM::CommPurgeInput(h));
    ASSERT_TRUE(platform::SerialQueued(h, queued));
    EXPECT_EQ(queued, 0u);
    pty.Deliver({0x07});
    uint8_t byte = 0;
    ASSERT_TRUE(platform::SerialReadByte(h, byte));
    EXPECT_EQ(byte, 0x07) << "input after the discard is kept";
    unit_COMM::CommPortClose(h);
}

// POSIX open gives ENOENT for an empty path as well as for a missing device. A plain file can be
// opened, so only a terminal operation on it can tell that it is no port.
TEST_F(SerialPort, OpenFailuresGiveTheReason) {
    const std::string notATerminal = dir.string() + "/plain";
    std::ofstream(notATerminal) << "x";
    struct TCase {
        const char* Name;
        std::string Path;
        platform::TErrorKind Kind;
    } cases[] = {
        {"absent device", "/dev/pts/999999", platform::TErrorKind::NotFound},
        {"empty path", "", platform::TErrorKind::NotFound},
        {"a plain file is no serial port", notATerminal, platform::TErrorKind::NotATerminal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unit_COMM::CommPortOpen(unit_File::Utf8ToText(c.Path)), platform::InvalidSerialHandle) << c.Name;
        EXPECT_EQ(platform::ErrorKind(platform::LastError()), c.Kind)
            << c.Name << ": " << platform::SysErrorMessage(platform::LastError());
    }
}

TEST_F(SerialPort, NoHandleButAnOpenOneReachesADevice) {
    const SerialHandle h = OpenConfigured();
    ASSERT_TRUE(unit_COMM::CommPortClose(h));
    // The kernel hands out the lowest free descriptor, so this open is likely to get the number
    // just closed. Handles therefore must not simply be descriptors, or the old handle h would
    // reach the new port.
    const SerialHandle other = OpenConfigured();
    ASSERT_NE(other, h) << "a closed handle must not come back for another port";
    // Three kinds of dead handle: 0, which as a descriptor would be standard input, the invalid
    // value, and one that was valid until it was closed.
    for (const SerialHandle bad : {SerialHandle(0), platform::InvalidSerialHandle, h}) {
        uint8_t byte = 0x55;
        uint32_t written = 0, queued = 0;
        platform::TDCB dcb;
        EXPECT_FALSE(platform::SerialWrite(bad, &byte, 1, written)) << bad;
        EXPECT_EQ(platform::LastError(), uint32_t(EBADF)) << bad;
        EXPECT_FALSE(platform::SerialGetState(bad, dcb)) << bad;
        EXPECT_FALSE(platform::SerialSetState(bad, dcb)) << bad;
        EXPECT_FALSE(platform::SerialQueued(bad, queued)) << bad;
        EXPECT_FALSE(platform::SerialReadByte(bad, byte)) << bad;
        EXPECT_FALSE(platform::SerialEscape(bad, platform::TLineFunction::SetDTR)) << bad;
        EXPECT_FALSE(platform::SerialWaitInput(bad, 0)) << bad;
        EXPECT_FALSE(unit_COMM::CommPortClose(bad)) << bad;
    }
    EXPECT_TRUE(pty.Drain().empty()) << "a write on a dead handle reached the open port";
    unit_COMM::CommPortClose(other);
}

TEST_F(SerialPort, ModemLinesFollowTheExactFlagText) {
    struct TCall {
        unsigned long Request;
        int Lines;
    };
    std::vector<TCall> calls;
    // Notes only the two requests that set or clear modem lines; both take a pointer to an int
    // mask. Everything goes on to the real ioctl, so opening and configuring work as usual.
    platform::SerialSysCalls().Ioctl = [&calls](int fd, unsigned long request, void* argument) {
        if (request == TIOCMBIS || request == TIOCMBIC) calls.push_back({request, *static_cast<int*>(argument)});
        return ioctl(fd, request, argument);
    };
    const SerialHandle h = OpenConfigured();
    struct TCase {
        const char* Name;
        void (*Routine)(SerialHandle, const std::u16string&);
        const char16_t* Flag;
        unsigned long Request;
        int Lines;
    } cases[] = {
        {"DTR ON raises", unit_COMM::CommDTR, u"ON", TIOCMBIS, TIOCM_DTR},
        {"DTR on (lower case) lowers", unit_COMM::CommDTR, u"on", TIOCMBIC, TIOCM_DTR},
        {"RTS ON raises", unit_COMM::CommRTS, u"ON", TIOCMBIS, TIOCM_RTS},
        {"RTS OFF lowers", unit_COMM::CommRTS, u"OFF", TIOCMBIC, TIOCM_RTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops what opening or the row before has recorded, so that exactly one request per call
        // can be demanded.
        calls.clear();
        c.Routine(h, c.Flag);  // ENOTTY on a pseudo-terminal, which nobody acts on
        EXPECT_EQ(calls.size(), 1u) << c.Name;
        // The count check above does not stop the row, and calls[0] on an empty vector would be
        // undefined.
        if (calls.empty()) continue;
        EXPECT_EQ(calls[0].Request, c.Request) << c.Name;
        EXPECT_EQ(calls[0].Lines, c.Lines) << c.Name;
    }
    // A value outside the named line functions must be refused and not passed on.
    EXPECT_FALSE(platform::SerialEscape(h, static_cast<platform::TLineFunction>(99)));
    unit_COMM::CommPortClose(h);
}

// Each row makes one system call misbehave a few times, then behave.
struct TFaultCase {
    const char* Name;
    int Errno;          // 0: the call returns FaultResult without an error
    // Used only when Errno is 0: a positive value caps the bytes taken per call, and 0 takes none.
    ssize_t FaultResult;
    // Number of calls that misbehave before the real write takes over.
    int Times;
    bool Succeeds;
};

const TFaultCase WriteFaults[] = {
    {"interrupted twice", EINTR, -1, 2, true},
    {"queue full once (EAGAIN): waits for room", EAGAIN, -1, 1, true},
    {"nothing taken once", 0, 0, 1, true},
    {"short writes of 5 bytes", 0, 5, 1000, true},
    {"device error", EIO, -1, 1, false},
};

// gtest shows a row by its name.
void PrintTo(const TFaultCase& row, std::ostream* os) { *os << row.Name; }

class WriteFault : public SerialPort, public ::testing::WithParamInterface<TFaultCase> {};

TEST_P(WriteFault, SurvivesInterruptionsAndShortWritesAndReportsFailure) {
    const TFaultCase& c = GetParam();
    // The port is opened and configured before the replacement goes in, so the faults hit only the
    // write under test.
    const SerialHandle h = OpenConfigured();
    int faults = 0;
    platform::SerialSysCalls().Write = [&](int fd, const void* data, size_t count) -> ssize_t {
        if (faults < c.Times) {
            ++faults;
            if (c.Errno) {
                errno = c.Errno;
                return -1;
            }
            // Writes for real but takes 5 bytes at most. If each call offers all that is left, 79
            // bytes need 16 calls, 15 of 5 bytes and one of 4, so the limit of 1000 is not
            // reached.
            if (c.FaultResult > 0) return write(fd, data, std::min(count, size_t(c.FaultResult)));
            return c.FaultResult;
        }
        return write(fd, data, count);
    };
    TBytes frame(79);
    // Cut to a byte, i * 7 gives 79 different values (i = 37 gives 259, stored as 3), so lost,
    // repeated or swapped pieces show up in the comparison.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    uint32_t written = 0;
    EXPECT_EQ(platform::SerialWrite(h, frame.data(), 79, written), c.Succeeds) << c.Name;
    if (c.Succeeds) {
        // The count must be the sum over all partial writes and not the result of the last call.
        EXPECT_EQ(written, 79u) << c.Name;
        EXPECT_EQ(pty.Drain(), frame) << c.Name;
    } else {
        EXPECT_EQ(platform::LastError(), uint32_t(c.Errno)) << c.Name;
        // The EIO row fails only the first call. A retry would succeed and its bytes would appear
        // here, so an empty drain shows that the error ended the write.
        EXPECT_TRUE(pty.Drain().empty()) << c.Name;
    }
    unit_COMM::CommPortClose(h);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFault, ::testing::ValuesIn(WriteFaults),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) { return RowName(info.param.Name); });

struct TDrainCase {
    const char* Name;
    int DrainErrno;  // the first drain fails with it; 0 none
    bool Succeeds;
};
// Its name in test names and messages, not its bytes.
void PrintTo(const TDrainCase& row, std::ostream* os) { *os << row.Name; }

const TDrainCase DrainCases[] = {
    {"drained", 0, true},
    {"drain interrupted once", EINTR, true},
    {"the device fails while draining", EIO, false},
};

class WriteDrain : public SerialPort, public ::testing::WithParamInterface<TDrainCase> {};

TEST_P(WriteDrain, ReturnsOnlyOnceTheLineHasDrained) {
    const TDrainCase& c = GetParam();
    const SerialHandle h = OpenConfigured();
    // Both replacements append to this one list, so it holds the order of writes and drains.
    std::vector<std::string> calls;
    platform::SerialSysCalls().Write = [&](int fd, const void* data, size_t count) {
        calls.push_back("write");
        return write(fd, data, count);
    };
    platform::SerialSysCalls().TcDrain = [&](int fd) {
        calls.push_back("drain");
        // Size 2 means one write and then this first drain, so the fault strikes once. With EINTR
        // the list becomes write, drain, drain; with EIO the second drain must not hide the
        // failure.
        if (c.DrainErrno != 0 && calls.size() == 2) {
            errno = c.DrainErrno;
            return -1;
        }
        return tcdrain(fd);
    };
    const TBytes frame(79, 0x55);
    uint32_t written = 0;
    EXPECT_EQ(platform::SerialWrite(h, frame.data(), 79, written), c.Succeeds);
    // Guards the index below and makes a missing drain a clear failure.
    ASSERT_GE(calls.size(), 2u) << "no drain after the write";
    EXPECT_EQ(calls[0], "write");
    EXPECT_EQ(calls.back(), "drain") << "the write returned before the line drained";
    if (!c.Succeeds) {
        EXPECT_EQ(platform::LastError(), uint32_t(c.DrainErrno));
    }
    pty.Drain();
    unit_COMM::CommPortClose(h);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteDrain, ::testing::ValuesIn(DrainCases),
                         [](const ::testing::TestParamInfo<TDrainCase>& info) { return RowName(info.param.Name); });

TEST_F(SerialPort, ReadAndWaitSurviveInterruptions) {
    const SerialHandle h = OpenConfigured();
    int readFaults = 0, pollFaults = 0;
    platform::SerialSysCalls().Read = [&](int fd, void* data, size_t count) -> ssize_t {
        // The counter goes up on every call, so calls one and two fail with EINTR and the third
        // reads for real; the Poll replacement works the same way.
        if (readFaults++ < 2) {
            errno = EINTR;
            return -1;
        }
        return read(fd, data, count);
    };
    platform::SerialSysCalls().Poll = [&](pollfd* fds, nfds_t n, int timeout) {
        if (pollFaults++ < 2) {
            errno = EINTR;
            return -1;
        }
        return poll(fds, n, timeout);
    };
    pty.Deliver({0x06});
    EXPECT_TRUE(platform::SerialWaitInput(h, 1000));
    uint8_t byte = 0;
    EXPECT_TRUE(platform::SerialReadByte(h, byte));
    EXPECT_EQ(byte, 0x06);

    // A read that finds nothing after all is a failure, never a byte.
    platform::SerialSysCalls().Read = [](int, void*, size_t) -> ssize_t { return 0; };
    EXPECT_FALSE(platform::SerialReadByte(h, byte));
    // Unlike the empty read before, this one has a real error, which must come through as
    // LastError.
    platform::SerialSysCalls().Read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(platform::SerialReadByte(h, byte));
    EXPECT_EQ(platform::LastError(), uint32_t(EIO));
    unit_COMM::CommPortClose(h);
}

struct TOpenFault {
    const char* Name;
    // Selects which of the two replaced calls fails; the other one goes to the real system call.
    bool FailLineState;  // tcgetattr, else flock
    int Errno;
    platform::TErrorKind Kind;
};

// EWOULDBLOCK is what a non-blocking flock gives when the lock is held elsewhere, so it has to be
// told apart from a broken device.
const TOpenFault OpenFaults[] = {
    {"another program holds the lock", false, EWOULDBLOCK, platform::TErrorKind::Busy},
    {"the line state cannot be read", true, EIO, platform::TErrorKind::Gone},
};

// gtest shows a row by its name.
void PrintTo(const TOpenFault& row, std::ostream* os) { *os << row.Name; }

class OpenFault : public SerialPort, public ::testing::WithParamInterface<TOpenFault> {};

TEST_P(OpenFault, LeavesNoDescriptorBehind) {
    const TOpenFault& c = GetParam();
    int opened = -1;
    bool closed = false;
    platform::SerialSysCalls().Open = [&](const char* path, int flags) {
        // Remembers the real descriptor so that the Close replacement can recognise it.
        opened = open(path, flags);
        return opened;
    };
    platform::SerialSysCalls().Close = [&](int fd) {
        // Once true it stays true, so closing some other descriptor later does not undo the
        // finding.
        closed = closed || fd == opened;
        return close(fd);
    };
    platform::SerialSysCalls().TcGetAttr = [&](int fd, termios* t) {
        if (c.FailLineState) {
            errno = c.Errno;
            return -1;
        }
        return tcgetattr(fd, t);
    };
    platform::SerialSysCalls().Flock = [&](int fd, int operation) {
        if (!c.FailLineState) {
            errno = c.Errno;
            return -1;
        }
        return flock(fd, operation);
    };
    EXPECT_EQ(unit_COMM::CommPortOpen(pty.Path16()), platform::InvalidSerialHandle) << c.Name;
    EXPECT_EQ(platform::ErrorKind(platform::LastError()), c.Kind) << c.Name;
    EXPECT_TRUE(closed) << c.Name << ": the descriptor was left open";
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenFault, ::testing::ValuesIn(OpenFaults),
                         [](const ::testing::TestParamInfo<TOpenFault>& info) { return RowName(info.param.Name); });

TEST_F(SerialPort, AGoneDeviceFailsWritesAndEndsWaitsAtOnce) {
    platform::FakeClockStart(1000);
    const SerialHandle h = OpenConfigured();
    // Closing the master hangs up the slave, much like an unplugged adapter: the handle stays open
    // but the device behind it is gone.
    pty.CloseMaster();
    uint8_t byte = 0x02;
    uint32_t written = 0;
    EXPECT_FALSE(platform::SerialWrite(h, &byte, 1, written));
    EXPECT_EQ(platform::ErrorKind(platform::LastError()), platform::TErrorKind::Gone)
        << platform::SysErrorMessage(platform::LastError());
    // The wait reports failure without using up the time: the caller decides how long to sit it out.
    EXPECT_FALSE(platform::SerialWaitInput(h, 3000));
    // The fake clock still stands at 1000, so none of the 3000 ms was spent waiting.
    EXPECT_EQ(platform::GetTickCount(), 1000u);
    unit_COMM::CommPortClose(h);
}

TEST_F(SerialPort, TheGroupToJoinIsTheDeviceGroupWhenItMayReadAndWrite) {
    // A plain file can stand in for the device, since the answer depends on its group and mode and
    // not on its type.
    const std::string node = dir.string() + "/ttyFAKE";
    std::ofstream(node) << "";
    group* root = getgrgid(0);
    ASSERT_NE(root, nullptr);
    // Giving the file to user and group 0 needs root rights, so the test has to run with them.
    ASSERT_EQ(chown(node.c_str(), 0, 0), 0);
    struct TCase {
        const char* Name;
        mode_t Mode;
        std::string Group;
    } cases[] = {
        {"group may read and write", 0660, root->gr_name},
        {"group may only write (like /dev/pts)", 0620, ""},
        {"owner only", 0600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (chmod(node.c_str(), c.Mode) != 0) {
            ADD_FAILURE() << "chmod " << node << ": " << std::strerror(errno);
            continue;
        }
        EXPECT_EQ(platform::SerialDeviceGroup(unit_File::Utf8ToText(node)), c.Group) << c.Name;
    }
    // A missing device gives an empty name, the same answer as a group that would not help.
    EXPECT_EQ(platform::SerialDeviceGroup(u"/dev/absent-tty"), "");
}

}  // namespace
