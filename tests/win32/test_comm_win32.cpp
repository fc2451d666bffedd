// unit_COMM and the transfer over real Win32 COM port handles. The wine test
// harness (tools/wine-tests.sh) joins two COM ports by a null-modem pair of
// pseudo-terminals it made itself and names them in DOV_TEST_PORT_PAIR
// ("COM5,COM6"): the first is the system's port, the second the device's end.
// No other port is ever opened.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "comm_recv.h"
#include "doubles/fake_clock.h"
#include "fixture.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/serial.h"
#include "transfer_view.h"

// After the units: windows.h defines some of their constants' names as macros.
#include <windows.h>

namespace {

using TBytes = std::vector<uint8_t>;
using platform::SerialHandle;

struct TPortPair {
    std::string HostName, DeviceName;  // "COM5"
    std::u16string Host, Device;       // "\\.\COM5"
};

bool IsComName(const std::string& name) {
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return false;
    for (size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The two ports the harness joined. Without them the test fails: it never
// guesses a port, since an unmapped COM port may lead to a real device.
TPortPair PortPair() {
    const char* pair = std::getenv("DOV_TEST_PORT_PAIR");
    if (pair == nullptr)
        throw std::runtime_error(
            "DOV_TEST_PORT_PAIR is not set: run these tests through tools/wine-tests.sh, which joins two COM "
            "ports by a null-modem pair of pseudo-terminals");
    const std::string text = pair;
    const auto comma = text.find(',');
    TPortPair ports;
    ports.HostName = text.substr(0, comma);
    ports.DeviceName = comma == std::string::npos ? "" : text.substr(comma + 1);
    if (!IsComName(ports.HostName) || !IsComName(ports.DeviceName) || ports.HostName == ports.DeviceName)
        throw std::runtime_error("DOV_TEST_PORT_PAIR '" + text + "' is not two COM port names like COM5,COM6");
    ports.Host = u"\\\\.\\" + unit_File::Utf8ToText(ports.HostName);
    ports.Device = u"\\\\.\\" + unit_File::Utf8ToText(ports.DeviceName);
    return ports;
}

std::string Hex(const TBytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

TBytes BytesOf(const std::u16string& text) {
    TBytes bytes;
    for (const char16_t c : text) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

class CommWin32 : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        ports = PortPair();
        device = platform::SerialOpen(ports.Device);
        ASSERT_NE(device, platform::InvalidSerialHandle)
            << "cannot open the device end " << ports.DeviceName << ": "
            << platform::SysErrorMessage(platform::LastError());
        platform::TDCB dcb;
        ASSERT_TRUE(platform::SerialGetState(device, dcb));
        dcb.BaudRate = 115200;
        dcb.Flags = 1;
        dcb.ByteSize = 8;
        dcb.Parity = 0;
        dcb.StopBits = 0;
        ASSERT_TRUE(platform::SerialSetState(device, dcb));
        ReadFrom(device, SIZE_MAX, 50);  // nothing of an earlier test stays on the line
        unit_COMM::CommBPS = u"115200";
        unit_COMM::CommParity = u"None";
        unit_COMM::CommDBit = u"8";
        unit_COMM::CommSBit = u"1";
    }
    void TearDown() override {
        platform::FakeClockStop();
        if (unit_COMM::CommHandle != 0 && unit_COMM::CommHandle != platform::InvalidSerialHandle)
            unit_COMM::CommPortClose(unit_COMM::CommHandle);
        if (device != platform::InvalidSerialHandle) platform::SerialClose(device);
        FreshState::TearDown();
    }

    // Opens the system's port as the transfer does.
    void OpenHostPort() {
        unit_COMM::CommHandle = unit_COMM::CommPortOpen(ports.Host);
        ASSERT_NE(unit_COMM::CommHandle, platform::InvalidSerialHandle)
            << "cannot open " << ports.HostName << ": " << platform::SysErrorMessage(platform::LastError());
        ASSERT_TRUE(unit_COMM::CommDCBSet(unit_COMM::CommHandle)) << platform::SysErrorMessage(platform::LastError());
        unit_COMM::CommDTR(unit_COMM::CommHandle, u"ON");
        unit_COMM::CommRTS(unit_COMM::CommHandle, u"ON");
        unit_COMM::CommFlag = true;
    }

    // What arrives at the port within ms of real time, up to count bytes.
    static TBytes ReadFrom(SerialHandle h, size_t count, uint32_t ms) {
        TBytes bytes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
            uint32_t queued = 0;
            if (platform::SerialQueued(h, queued) && queued > 0) {
                uint8_t b;
                if (platform::SerialReadByte(h, b)) bytes.push_back(b);
            } else {
                ::Sleep(1);
            }
        }
        return bytes;
    }

    void WriteTo(SerialHandle h, const TBytes& bytes) {
        uint32_t written = 0;
        ASSERT_TRUE(platform::SerialWrite(h, bytes.data(), static_cast<uint32_t>(bytes.size()), written));
    }

    // Writes from the device end and returns once the system's port counts the bytes.
    void Deliver(const TBytes& bytes) {
        WriteTo(device, bytes);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        uint32_t queued = 0;
        while (std::chrono::steady_clock::now() < end &&
               !(platform::SerialQueued(unit_COMM::CommHandle, queued) && queued >= bytes.size()))
            ::Sleep(1);
        ASSERT_GE(queued, bytes.size()) << "the reply did not reach " << ports.HostName;
    }

    TPortPair ports;
    SerialHandle device = platform::InvalidSerialHandle;
};

TEST_F(CommWin32, FramesReachTheWireByteForByte) {
    OpenHostPort();
    std::u16string everyByte = u"\x02";
    TBytes everyByteOnWire = {0x02};
    for (int b = 0; b < 256; ++b) {
        everyByte += static_cast<char16_t>(b);
        everyByteOnWire.push_back(static_cast<uint8_t>(b));
    }
    everyByteOnWire.push_back(0x00);  // the exclusive or of 00 to FF
    everyByteOnWire.push_back(0x03);
    const struct {
        const char* name;
        std::u16string frame;
        TBytes wire;
    } cases[] = {
        {"the three-byte example", u"\x02" u"AB", {0x02, 0x41, 0x42, 0x03, 0x03}},
        {"every byte value, CR LF XON XOFF among them", everyByte, everyByteOnWire},
        {"only the low byte of a character", u"\x02\x0134\x00FF", {0x02, 0x34, 0xFF, 0xCB, 0x03}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(unit_COMM::CommSend(c.frame)) << c.name << ": " << platform::SysErrorMessage(platform::LastError());
        TBytes got = ReadFrom(device, c.wire.size(), 2000);
        const TBytes extra = ReadFrom(device, 1, 100);
        got.insert(got.end(), extra.begin(), extra.end());
        EXPECT_EQ(Hex(got), Hex(c.wire)) << c.name;
    }
    const std::string log = FileBytes("SendLog.Dat");
    EXPECT_EQ(log.substr(0, 18), " 02,41,42,03,03,\r\n");
}

TEST_F(CommWin32, RepliesComeBackByteForByte) {
    OpenHostPort();
    TBytes reply;
    for (int b = 0; b < 256; ++b) reply.push_back(static_cast<uint8_t>(255 - b));
    std::thread answer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        uint32_t written = 0;
        platform::SerialWrite(device, reply.data(), static_cast<uint32_t>(reply.size()), written);
    });
    const std::u16string got = CommRecvOrTimeUp();
    answer.join();
    EXPECT_EQ(Hex(BytesOf(got)), Hex(reply));
}

// Real time over a real port: with nothing coming back the wait ends in
// "TimeUp", never before 3000 ms. (Its moments are shown on the fake clock below;
// what it costs the processor is measured in bench/, not asserted here.)
TEST_F(CommWin32, NoReplyIsTimeUpNeverBeforeThreeSeconds) {
    OpenHostPort();
    const auto start = std::chrono::steady_clock::now();
    const std::u16string got = CommRecvOrTimeUp();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(got, u"TimeUp");
    EXPECT_GE(waited.count(), 2990) << "the tick count may be a few ms coarse, never a wait shorter";
}

// The moments of the wait on the fake clock, with a real port underneath:
// the time test against a reply at 2999 ms and none at all, across the wrap.
TEST_F(CommWin32, ReplyWaitMomentsOnTheFakeClock) {
    OpenHostPort();
    for (const uint32_t startTick : {5000u, 0xFFFFFFFFu - 2999u, 0xFFFFFFFFu}) {
        platform::FakeClockStart(startTick);
        platform::FakeClockAt(startTick + 2999, [this] { Deliver({0x06, 0x41}); });
        EXPECT_EQ(Hex(BytesOf(CommRecvOrTimeUp())), Hex({0x06, 0x41})) << "start " << startTick;
        EXPECT_EQ(platform::GetTickCount() - startTick, 2999u + 500u) << "start " << startTick;

        const uint32_t before = platform::GetTickCount();
        EXPECT_EQ(CommRecvOrTimeUp(), u"TimeUp") << "start " << startTick;
        EXPECT_EQ(platform::GetTickCount() - before, 3001u) << "start " << startTick;
        platform::FakeClockStop();
    }
}

TEST_F(CommWin32, LineSettingsGoIntoTheDeviceControlBlock) {
    OpenHostPort();
    platform::TDCB dcb;
    ASSERT_TRUE(platform::SerialGetState(unit_COMM::CommHandle, dcb));
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, 0);
    EXPECT_EQ(dcb.StopBits, 0);
    EXPECT_EQ(dcb.Flags & 1u, 1u) << "fBinary";
    EXPECT_EQ(dcb.Flags & 0x030Eu, 0u) << "parity check, CTS/DSR or XON/XOFF flow control is on";

    // "Even" goes into the DCB the port accepts (a pseudo-terminal itself
    // keeps no parity, so it cannot be read back here); the same word in lower
    // case leaves what the port reported.
    const uint8_t reported = dcb.Parity;
    unit_COMM::CommParity = u"Even";
    EXPECT_TRUE(unit_COMM::CommDCBSet(unit_COMM::CommHandle)) << platform::SysErrorMessage(platform::LastError());
    EXPECT_EQ(unit_COMM::DCBData.Parity, 2);
    EXPECT_EQ(unit_COMM::DCBData.Flags, 1u);
    unit_COMM::CommParity = u"even";
    EXPECT_TRUE(unit_COMM::CommDCBSet(unit_COMM::CommHandle));
    EXPECT_EQ(unit_COMM::DCBData.Parity, reported);
}

TEST_F(CommWin32, CallsWithoutAnOpenPortReachNoDevice) {
    for (const SerialHandle h : {SerialHandle(0), platform::InvalidSerialHandle}) {
        unit_COMM::CommHandle = h;
        platform::TDCB dcb;
        EXPECT_FALSE(platform::SerialGetState(h, dcb));
        EXPECT_EQ(platform::LastError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(unit_COMM::CommDCBSet(h));
        EXPECT_FALSE(unit_COMM::CommSend(u"\x02" u"AB"));
        EXPECT_FALSE(unit_COMM::CommPortClose(h));
    }
    EXPECT_TRUE(ReadFrom(device, 1, 100).empty());
    unit_COMM::CommHandle = 0;
}

// The whole transfer in the addressed style over the port, on the fake clock:
// the device end answers each frame once it has all 79 bytes of it.
TEST_F(CommWin32, AddressedTransferPutsFifteenFramesOnTheWire) {
    unit_File::ClearPrg();
    unit_File::SetPrgType(1, u"PC");
    unit_File::SetPrgTime(1, unit_File::TPrgTimeField::HH, u"08");
    unit_File::SetPrgTime(1, unit_File::TPrgTimeField::MM, u"30");
    unit_File::SetPrgType(18, u"CO");
    unit_File::RenumberPrg();
    const struct {
        const char* name;
        int answered;  // frames the device answers
        unit_Transfer::TTransferResult result;
    } cases[] = {
        {"every frame answered", 15, unit_Transfer::TTransferResult::Sent},
        {"no answer to the fourth frame", 3, unit_Transfer::TTransferResult::SendError},
    };
    for (const auto& c : cases) {
        unit_Transfer::InitUnitTransfer();
        unit_COMM::CommHandle = 0;
        unit_COMM::CommFlag = false;
        std::remove(unit_File::TextToUtf8(unit_File::SendLogPath()).c_str());
        TRecordingView view;
        view.Port = u"Null modem (" + unit_File::Utf8ToText(ports.HostName) + u")";
        view.Style = u"One";
        view.SetStation(u"12AB");
        std::vector<TBytes> frames;
        platform::FakeClockStart(1000);
        platform::FakeClockOnWait([&] {
            // A frame line is logged before its frame goes out: take each logged
            // frame off the wire, and answer while answers are due.
            std::ifstream in(unit_File::TextToUtf8(unit_File::SendLogPath()), std::ios::binary);
            std::string line;
            size_t logged = 0;
            while (std::getline(in, line))
                if (!line.empty() && line[0] == ' ') ++logged;
            while (frames.size() < logged) {
                frames.push_back(ReadFrom(device, unit_COMM::FrameLength, 2000));
                if (static_cast<int>(frames.size()) <= c.answered) Deliver({0x06});
            }
        });
        const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);
        platform::FakeClockStop();
        EXPECT_EQ(result, c.result) << c.name;
        const size_t expectedFrames =
            c.result == unit_Transfer::TTransferResult::Sent ? 15u : static_cast<size_t>(c.answered) + 1;
        ASSERT_EQ(frames.size(), expectedFrames) << c.name;
        for (size_t b = 0; b < frames.size(); ++b)
            EXPECT_EQ(Hex(frames[b]), Hex(unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(
                                          static_cast<int>(b), unit_Transfer::StationFromText(u"12AB")))))
                << c.name << ", block " << b;
        EXPECT_EQ(frames[0][1], 0xAB) << "station low byte";
        EXPECT_EQ(frames[0][2], 0x12) << "station high byte";
        if (c.result == unit_Transfer::TTransferResult::SendError) {
            ASSERT_EQ(view.Messages.size(), 1u) << c.name;
            EXPECT_EQ(view.Messages[0], u"Send Error");
        } else {
            EXPECT_TRUE(view.Messages.empty()) << c.name << ": " << unit_File::TextToUtf8(view.Messages.front());
        }
        EXPECT_EQ(unit_COMM::CommHandle, platform::InvalidSerialHandle) << "the port is closed after the transfer";
        EXPECT_FALSE(unit_COMM::CommFlag);
    }
}

}  // namespace
