// unit_COMM: one connection to the device: open, line settings, modem lines,
// send a frame, wait for the reply, close.
#include <algorithm>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_File.h"

namespace unit_COMM {

namespace {

// No byte within this many milliseconds is "TimeUp".
constexpr uint32_t ReplyTimeoutMs = 3000;
// After the first byte of a reply, the rest is given this long to arrive.
constexpr uint32_t ReplyGatherMs = 500;
// The most bytes one reply takes in. A device that floods the line would
// otherwise keep the reading going, and the reply growing, for as long as it
// sends; what is left stays queued for the next wait.
constexpr size_t ReplyMaxBytes = 4096;

// A line-setting text as a number; one that is no number gives 0, a value the
// port refuses, so a wrong text fails the setting instead of half applying it.
int32_t LineSettingValue(const std::u16string& text) {
    int32_t value;
    return unit_File::TryStrToInt(text, value) ? value : 0;
}

}  // namespace

uint32_t CommBusyWaitMs = 0;

platform::SerialHandle CommPortOpen(const std::u16string& devicePath) {
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        const platform::SerialHandle h = platform::SerialOpen(devicePath);
        // Busy: another sender holds the port (or another client a network
        // port's line); refused: a network port's server is not up yet.
        const platform::TErrorKind kind = platform::ErrorKind(platform::LastError());
        if (h != platform::InvalidSerialHandle ||
            (kind != platform::TErrorKind::Busy && kind != platform::TErrorKind::Refused))
            return h;
        // The lock another sender holds ends with it, however it ends: poll it.
        const uint32_t waited = platform::GetTickCount() - start;
        if (waited >= CommBusyWaitMs || platform::TerminationRequested()) return h;
        platform::Sleep(std::min(CommBusyPollMs, CommBusyWaitMs - waited));
    }
}

bool CommDCBSet(platform::SerialHandle DevNo) {
    if (!platform::SerialGetState(DevNo, DCBData)) return false;
    DCBData.BaudRate = static_cast<uint32_t>(LineSettingValue(CommBPS));
    DCBData.Flags = 1;  // fBinary only: no parity check, no flow control, DTR and RTS control disabled
    if (CommParity == u"None") DCBData.Parity = 0;
    if (CommParity == u"Odd") DCBData.Parity = 1;
    if (CommParity == u"Even") DCBData.Parity = 2;
    DCBData.ByteSize = static_cast<uint8_t>(LineSettingValue(CommDBit));
    DCBData.StopBits = static_cast<uint8_t>(LineSettingValue(CommSBit) - 1);
    return platform::SerialSetState(DevNo, DCBData);
}

void CommDTR(platform::SerialHandle DevNo, const std::u16string& Flag) {
    platform::SerialEscape(DevNo, Flag == u"ON" ? platform::TLineFunction::SetDTR : platform::TLineFunction::ClearDTR);
}

void CommRTS(platform::SerialHandle DevNo, const std::u16string& Flag) {
    platform::SerialEscape(DevNo, Flag == u"ON" ? platform::TLineFunction::SetRTS : platform::TLineFunction::ClearRTS);
}

bool CommSend(const std::u16string& SendData) {
    // The send buffer holds SendBuf + 1 bytes, BCC and ETX included.
    if (SendData.empty() || SendData.size() + 2 > static_cast<size_t>(SendBuf) + 1) return false;
    const std::vector<uint8_t> SData = CommSendBytes(SendData);
    // Logged once the port took the whole frame, so the log holds exactly the
    // frames that went out and no line is ever taken back. Without an open
    // port ("Not Comm") the frames are only logged, as a run without a device.
    uint32_t written = 0;
    const bool ok = platform::SerialWrite(CommHandle, SData.data(), static_cast<uint32_t>(SData.size()), written) &&
                    written == SData.size();
    const uint32_t code = platform::LastError();
    if (ok || !CommFlag) unit_File::SendLogFrame(unit_File::SendLogFrameLine(SData.data(), SData.size()));
    platform::SetLastError(code);
    return ok;
}

bool CommRecvReply(std::u16string& reply) {
    reply.clear();
    const uint32_t start = platform::GetTickCount();
    bool timeUp = false;
    bool signalled = false;  // the last wait said input had come
    uint32_t inQueue = 0;
    for (;;) {
        inQueue = 0;
        if (!platform::SerialQueued(CommHandle, inQueue)) inQueue = 0;  // a failed count is an empty queue
        const uint32_t elapsed = platform::GetTickCount() - start;  // unsigned: survives the wrap
        if (elapsed > ReplyTimeoutMs) timeUp = true;
        // A stop signal (dov send) ends the wait at once, as no reply.
        if (inQueue != 0 || timeUp || platform::TerminationRequested()) break;
        // Block on the port until input comes or the time runs out, instead of
        // asking again and again. A port that cannot be waited on (none open,
        // gone, or saying input came when none can be counted) sits out the
        // rest of the time, so nothing spins.
        if (signalled || !platform::SerialWaitInput(CommHandle, ReplyTimeoutMs + 1 - elapsed)) {
            const uint32_t now = platform::GetTickCount() - start;
            if (now <= ReplyTimeoutMs) platform::Sleep(ReplyTimeoutMs + 1 - now);
            signalled = false;
        } else {
            signalled = true;
        }
    }
    // The time test wins over bytes seen in the same look; bytes that came
    // are an answer even when a stop is asked for in the same moment.
    if (timeUp || (inQueue == 0 && platform::TerminationRequested())) return false;
    platform::Sleep(ReplyGatherMs);
    while (reply.size() < ReplyMaxBytes && platform::SerialQueued(CommHandle, inQueue) && inQueue > 0) {
        uint8_t byte = 0;
        if (!platform::SerialReadByte(CommHandle, byte)) break;  // counted but not readable: stop, never spin
        reply += static_cast<char16_t>(byte);
    }
    // A reply counts only from a line that stood through its wait: a server
    // that closed the connection said its parting words, it did not answer.
    if (!platform::SerialLineUp(CommHandle)) {
        const platform::TErrorKind kind = platform::ErrorKind(platform::LastError());
        if (kind == platform::TErrorKind::Gone || kind == platform::TErrorKind::ConnectionLost) {
            reply.clear();
            return false;
        }
    }
    return true;
}

bool CommPurgeInput(platform::SerialHandle DevNo) { return platform::SerialPurgeInput(DevNo); }

void CommDiscardUntilQuiet(platform::SerialHandle DevNo, uint32_t quietMs, uint32_t mostMs) {
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        platform::SerialPurgeInput(DevNo);
        const uint32_t elapsed = platform::GetTickCount() - start;
        if (elapsed >= mostMs || platform::TerminationRequested()) return;
        // No input within the quiet time (or a port that cannot be waited on,
        // gone or closed: nothing more will come): the line is quiet.
        if (!platform::SerialWaitInput(DevNo, std::min(quietMs, mostMs - elapsed))) return;
    }
}

bool CommPortClose(platform::SerialHandle DevNo) { return platform::SerialClose(DevNo); }

}  // namespace unit_COMM
