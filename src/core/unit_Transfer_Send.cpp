// unit_Transfer: the transfer procedure behind the Send button, the style
// button and the stop click of the Comm panel.
#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/errors.h"
#include "platform/serial.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_Transfer.h"

namespace unit_Transfer {

namespace {

constexpr uint32_t BroadcastPauseMs = 1000;
constexpr uint32_t ReplyPauseMs = 100;
// A reply holds no station address: one that comes after its wait gave up
// (a device answering in 3050 ms) would be taken for the answer to the next
// frame sent, another station's. After a "Send Error" every byte is
// discarded until the line has been quiet this long, but for no more than
// SendErrorGuardMostMs (a line that never goes quiet); then the port closes.
constexpr uint32_t SendErrorGuardMs = 500;
constexpr uint32_t SendErrorGuardMostMs = 3000;

// The port's name in every message of the transfer is the one the window's title shows.
using unit_COMM::PortShownName;

// How far a transfer that a port fault stopped came: " The transfer stopped after 3 of 15 frames."
std::u16string StoppedAfterText(int frames) {
    return u" The transfer stopped after " + unit_File::FormatNum(frames, 1) + u" of " +
           unit_File::FormatNum(FrameBlocks, 1) + u" frames.";
}

// Why a port call failed, in the operator's words, with what to do about it.
std::u16string PortReason(const std::u16string& path, uint32_t code) {
    const std::u16string osText = unit_File::Utf8ToText(platform::SysErrorMessage(code));
    // A network port says in its own words what failed (another client holds the line, ...).
    if (platform::IsDescribedError(code)) return unit_File::WithFullStop(osText);
    switch (platform::ErrorKind(code)) {
    case platform::TErrorKind::AccessDenied: {
        const std::string group = platform::SerialDeviceGroup(path);
        if (!group.empty())
            return u"access denied. Join the group '" + unit_File::Utf8ToText(group) +
                   u"' (then log in again) or ask the administrator for access.";
        return u"access denied. Ask the administrator for access to the port.";
    }
    case platform::TErrorKind::Busy: return u"it is in use by another program.";
    case platform::TErrorKind::NotFound: return u"the device is not present (" + osText + u").";
    case platform::TErrorKind::Gone: return u"the device is no longer there (" + osText + u").";
    case platform::TErrorKind::NotATerminal: return u"not a terminal.";
    case platform::TErrorKind::ConnectionLost: return unit_File::WithFullStop(osText);
    default: return unit_File::WithFullStop(osText);
    }
}

// A frame went out and its line is not in the log yet.
bool SendLineDue = false;

// How a line waits for the send log while another program holds it: taps
// (a stop) and signals are taken; a stop gives up at once before a frame's
// write and after SendLogStopGraceMs when the frame already went out.
class TSendLogWaitScope {
public:
    explicit TSendLogWaitScope(TTransferView& view) {
        unit_File::SetSendLogWait([&view, told = false, stopAt = uint32_t{0}, stopped = false,
                                   last = uint32_t{0}](uint32_t waited) mutable {
            if (waited < last) told = stopped = false;  // the wait of another line
            last = waited;
            view.ProcessMessages();
            if (!told && waited >= SendLogWaitNoticeMs) {
                told = true;
                view.SendLogWaiting(unit_File::SendLogPath());
            }
            if (!SendStop && !platform::TerminationRequested()) return true;
            if (!SendLineDue) return false;
            if (!stopped) stopAt = waited;
            stopped = true;
            return waited - stopAt < SendLogStopGraceMs;
        });
    }
    ~TSendLogWaitScope() { unit_File::SetSendLogWait(nullptr); }
    TSendLogWaitScope(const TSendLogWaitScope&) = delete;
    TSendLogWaitScope& operator=(const TSendLogWaitScope&) = delete;
};

// The steps that end every transfer, whatever ended it.
void SendFinish(TTransferView& view) {
    if (unit_COMM::CommFlag) {
        const uint64_t discarded = platform::SerialDiscarded(unit_COMM::CommHandle);
        if (discarded > 0)
            view.PortNotice(u"the server sent more than the port keeps unread; " +
                            unit_File::Utf8ToText(std::to_string(discarded)) + u" bytes of it were discarded.");
        unit_COMM::CommPortClose(unit_COMM::CommHandle);
        unit_COMM::CommHandle = platform::InvalidSerialHandle;
        unit_COMM::CommFlag = false;
    }
    pnl_CommClick(view);
    view.SetProgress(0);
    view.SetSendStyleEnabled(true);
}

// Opens and configures the chosen port. On failure the message tells the
// operator which port and why, and no port is left open.
bool SendOpenPort(TTransferView& view, const std::u16string& portText) {
    const std::u16string path = unit_COMM::CommPortPath(portText);
    if (path.empty()) {
        view.PortFailed(0);
        view.ShowMessage(u"Cannot open port '" + portText + u"': the name holds no port.");
        return false;
    }
    unit_COMM::CommHandle = unit_COMM::CommPortOpen(path);
    // A stop (Ctrl+C) while a network port was being connected ends that wait:
    // no fault of the port's to report.
    if (unit_COMM::CommHandle == platform::InvalidSerialHandle && platform::TerminationRequested()) return false;
    if (unit_COMM::CommHandle == platform::InvalidSerialHandle) {
        const uint32_t code = platform::LastError();
        view.PortFailed(code);
        view.ShowMessage(u"Cannot open port " + PortShownName(portText) + u": " + PortReason(path, code));
        return false;
    }
    if (!unit_COMM::CommDCBSet(unit_COMM::CommHandle)) {
        const uint32_t code = platform::LastError();
        unit_COMM::CommPortClose(unit_COMM::CommHandle);
        unit_COMM::CommHandle = platform::InvalidSerialHandle;
        if (platform::TerminationRequested()) return false;
        view.PortFailed(code);
        view.ShowMessage(u"Cannot apply the line settings (" + unit_COMM::CommBPS + u" baud, " + unit_COMM::CommDBit +
                         u" data bits, " + unit_COMM::CommParity + u" parity, " + unit_COMM::CommSBit +
                         u" stop bit) to port " + PortShownName(portText) + u": " + PortReason(path, code));
        return false;
    }
    // Modem lines fail on a pseudo-terminal; nothing depends on them.
    unit_COMM::CommDTR(unit_COMM::CommHandle, u"ON");
    unit_COMM::CommRTS(unit_COMM::CommHandle, u"ON");
    unit_COMM::CommFlag = true;
    return true;
}

// CommSend, telling a frame that went out and whose line the log did not take.
bool SendFrame(TTransferView& view, const std::u16string& sData, int b) {
    SendLineDue = true;
    struct TLineDone {
        ~TLineDone() { SendLineDue = false; }
    } done;
    try {
        return unit_COMM::CommSend(sData);
    } catch (const unit_File::EInOutError& e) {
        if (!unit_COMM::CommFlag) throw;
        view.SetProgress(b + 1);
        throw unit_File::EInOutError(e.ErrorCode, std::string(e.what()) + ". The frame of block " + std::to_string(b) +
                                                      " went out and is not in the log");
    }
}

TTransferResult SendFrames(TTransferView& view, const std::u16string& portText) {
    for (int b = 0; b < FrameBlocks; ++b) {
        // A termination request (dov send given SIGINT, SIGTERM or SIGHUP) stops at once.
        if (SendStop || platform::TerminationRequested()) return TTransferResult::Stopped;
        const bool addressed = view.SendStyle() != u"All";
        const TStation station{view.StationDigit(1), view.StationDigit(2), view.StationDigit(3),
                               view.StationDigit(4)};
        const std::u16string sData = PrgFrame(b, station);
        if (b == 0) unit_File::SendLogTransferBegin(unit_File::SendLogTimeStampNow());
        // The frame goes out only while its line can follow at once: a log
        // another program holds is waited for here, where a stop costs nothing.
        const std::vector<uint8_t> bytes = unit_COMM::CommSendBytes(sData);
        if (!unit_File::SendLogFree(unit_File::SendLogFrameLine(bytes.data(), bytes.size())))
            return TTransferResult::Stopped;
        // Input already waiting (a byte there at opening, the late tail of the
        // last reply) is no answer to this frame.
        if (addressed && unit_COMM::CommFlag) unit_COMM::CommPurgeInput(unit_COMM::CommHandle);
        // Without an open port ("Not Comm") the frames are only logged.
        if (!SendFrame(view, sData, b) && unit_COMM::CommFlag) {
            const uint32_t code = platform::LastError();
            const std::u16string path = unit_COMM::CommPortPath(portText);
            view.PortFailed(code);
            view.ShowMessage(u"Cannot write to port " + PortShownName(portText) + u": " + PortReason(path, code) +
                             StoppedAfterText(b));
            return TTransferResult::PortError;
        }
        view.SetProgress(b + 1);
        view.ProcessMessages();  // a stop click is handled here
        // A stop that comes once the last frame is out (and, addressed, its
        // reply in) changes nothing: the device has the whole schedule.
        const bool last = b == FrameBlocks - 1;
        if (view.SendStyle() == u"All") {
            platform::Sleep(BroadcastPauseMs);
            if (platform::TerminationRequested() && !last) return TTransferResult::Stopped;
        } else {
            std::u16string ret;
            const bool answered = unit_COMM::CommRecvReply(ret);
            if (platform::TerminationRequested() && !(answered && last)) return TTransferResult::Stopped;
            if (!answered) {
                // A device that went away (cable pulled) is silent too; then
                // the operator needs the port and the reason, not a bare "Send Error".
                platform::SetLastError(0);
                const auto gone = [](platform::TErrorKind kind) {
                    return kind == platform::TErrorKind::Gone || kind == platform::TErrorKind::ConnectionLost;
                };
                if (unit_COMM::CommFlag && !platform::SerialLineUp(unit_COMM::CommHandle) &&
                    gone(platform::ErrorKind(platform::LastError()))) {
                    const uint32_t code = platform::LastError();
                    const std::u16string path = unit_COMM::CommPortPath(portText);
                    view.PortFailed(code);
                    view.ShowMessage(u"Send Error: no reply on port " + PortShownName(portText) + u": " +
                                     PortReason(path, code) + StoppedAfterText(b + 1));
                    return TTransferResult::PortError;
                }
                view.ShowMessage(u"Send Error");
                // Begins with discarding what came since the wait gave up (the
                // window's message box is modal).
                if (unit_COMM::CommFlag)
                    unit_COMM::CommDiscardUntilQuiet(unit_COMM::CommHandle, SendErrorGuardMs, SendErrorGuardMostMs);
                return TTransferResult::SendError;
            }
            view.FrameAnswered(b, ret);
            platform::Sleep(ReplyPauseMs);
        }
    }
    return TTransferResult::Sent;
}

}  // namespace

TTransferResult btn_SendClick(TTransferView& view) {
    // A second press (a double tap) while frames go out would nest a transfer.
    if (SendRunning) return TTransferResult::Busy;
    SendRunning = true;
    struct TRunning {
        ~TRunning() { SendRunning = false; }
    } running;

    view.SetSendStyleEnabled(false);
    SendStop = false;
    const TSendLogWaitScope logWait(view);
    TTransferResult result;
    try {
        // The whole table first: an entry that cannot be encoded must not
        // leave the device with half a schedule.
        bool encodable = true;
        try {
            CheckPrgEncodable();
        } catch (const TFrameEncodeError& e) {
            view.ShowMessage(u"The schedule cannot be sent: " + unit_File::Utf8ToText(e.what()) +
                             u". Nothing was sent.");
            encodable = false;
        }
        // A send log that takes no line (a directory, a FIFO nobody reads)
        // is said before the port is opened, not after frame 0 is built.
        if (encodable) unit_File::SendLogCheck();
        const std::u16string t = view.CommText();
        if (!encodable) {
            result = TTransferResult::EntryError;
        } else if (!IsNotComm(t) && !unit_COMM::CommFlag && !SendOpenPort(view, t)) {
            result = platform::TerminationRequested() ? TTransferResult::Stopped : TTransferResult::PortError;
        } else {
            result = SendFrames(view, t);
        }
    } catch (...) {
        // The operator gets the error with the port closed and the panels restored.
        try {
            SendFinish(view);
        } catch (...) {
        }
        throw;
    }
    SendFinish(view);
    return result;
}

void btn_SendStyleClick(TTransferView& view) {
    if (view.SendStyle() == u"All") {
        view.SetSendStyle(u"One");
        for (int slot = 1; slot <= 4; ++slot) view.SetStationDigit(slot, u"0", true);
    } else {
        view.SetSendStyle(u"All");
        for (int slot = 1; slot <= 4; ++slot) view.SetStationDigit(slot, u"F", false);
    }
}

void pnl_CommClick(TTransferView& view) {
    SendStop = true;
    view.CloseCommPanel();
}

}  // namespace unit_Transfer
