// unit_Transfer: the schedule frame format and the transfer procedure that the
// window and the dov command line share. Standard C++ only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "unit_COMM_Frame.h"
#include "unit_File.h"

namespace unit_Transfer {

// ---------------------------------------------------------------- frame format

// The table goes out as 15 frames of 17 entries; STX, ETX, FrameLength and the
// block check byte are the line's (unit_COMM_Frame.h).
inline constexpr int FrameBlocks = 15;
inline constexpr int FrameEntries = 17;

// The four station digit captions, pnlSNum[1] (right-most, least significant) to pnlSNum[4].
struct TStation {
    std::u16string SNum01, SNum02, SNum03, SNum04;
};
inline const TStation BroadcastStation{u"F", u"F", u"F", u"F"};
// "12AB" (as read left to right on the screen) -> SNum04 "1", SNum03 "2", SNum02 "A", SNum01 "B".
TStation StationFromText(const std::u16string& hhhh);

// The 32-bit entry word; EConvertError when a "PC"/"CO" time field is not an integer.
uint32_t PrgEntryWord(const unit_File::TProgram& entry);
// Bytes 0 to 76 of the frame of block b (0..14), one character per byte.
// EConvertError names the text that failed; see also TFrameEncodeError.
std::u16string PrgFrame(int block, const TStation& station);

// An entry that cannot be encoded, by entry number and field name ("HH").
class TFrameEncodeError : public unit_File::EConvertError {
public:
    TFrameEncodeError(int entry, std::u16string field, const std::string& message)
        : unit_File::EConvertError(message), Entry(entry), Field(std::move(field)) {}
    int Entry;
    std::u16string Field;
};
// Checks every entry of Prg; throws TFrameEncodeError for the first that cannot be encoded.
void CheckPrgEncodable();

// A frame as found in a send log or on the wire, with its faults.
struct TFrameCheck {
    bool LengthOK = false;
    bool STXOK = false;
    bool ETXOK = false;
    bool BCCOK = false;
    bool HeaderOK = false;          // bytes 3 to 6 and 8: 00 00 45 46 and 0F
    bool BlockOK = false;           // byte 7 is a block of the table, 0 to 14
    int Block = -1;                 // byte 7, -1 when too short
    uint16_t Station = 0;           // bytes 2 and 1
    std::vector<uint32_t> Words;    // the entry words present
    std::vector<uint8_t> Bytes;     // the frame as checked
    bool OK() const { return LengthOK && STXOK && ETXOK && BCCOK && HeaderOK && BlockOK; }
    std::string Faults() const;     // "" or e.g. "length 78, BCC 1C expected 1D"
};
TFrameCheck CheckFrame(const std::vector<uint8_t>& bytes);
// The type's name and the time ("PC 08:30:15.25"), the name alone for an
// untimed type, "" for an empty word.
std::string DescribeEntryWord(uint32_t word);

// ---------------------------------------------------------------- transfer procedure

// What the transfer needs of a front end: the window implements it with its
// controls, dov with the terminal.
class TTransferView {
public:
    virtual ~TTransferView() = default;
    virtual std::u16string CommText() = 0;                       // cmb_Comm
    virtual std::u16string SendStyle() = 0;                      // btn_SendStyle caption
    virtual void SetSendStyle(const std::u16string& caption) = 0;
    virtual void SetSendStyleEnabled(bool enabled) = 0;
    virtual std::u16string StationDigit(int slot) = 0;          // pnlSNum[1..4] caption
    virtual void SetStationDigit(int slot, const std::u16string& caption, bool enabled) = 0;
    virtual void SetProgress(int position) = 0;                  // pbar_Send, 0..15
    virtual void ProcessMessages() = 0;
    virtual void ShowMessage(const std::u16string& text) = 0;    // modal, OK button
    virtual void CloseCommPanel() = 0;                           // hide pnl_Comm, enable pnl_Setup
    // The device answered frame b with the reply's bytes, one character each
    // ("One" style); the window needs nothing of it.
    virtual void FrameAnswered(int /*block*/, const std::u16string& /*reply*/) {}
    // The port failed with the OS error code (0 when the name holds no port),
    // just before the message that says so; the window needs nothing of it.
    virtual void PortFailed(uint32_t /*code*/) {}
    // Something about the port the operator should know that stopped nothing
    // (input dropped unread), once the frames are done; the window needs nothing of it.
    virtual void PortNotice(const std::u16string& /*text*/) {}
    // Another program has held the send log's lock for SendLogWaitNoticeMs;
    // the frames wait for it. Said once for each such wait.
    virtual void SendLogWaiting(const std::u16string& /*path*/) {}
};

// A frame waits for the send log's lock this long before the view is told.
inline constexpr uint32_t SendLogWaitNoticeMs = 2000;
// After a stop, the line of a frame that already went out waits this much
// longer for the lock, then is given up (the frame is said to be missing).
inline constexpr uint32_t SendLogStopGraceMs = 500;

enum class TTransferResult {
    Sent,        // every frame went out (or the run only logged: "Not Comm")
    Stopped,     // the stop request ended it
    SendError,   // "Send Error": no reply in the "One" style
    PortError,   // the port could not be opened, configured or written
    EntryError,  // an entry cannot be encoded; nothing sent
    Busy,        // a transfer was already running; this press was ignored
};

// The port choice that opens no port: the frames are only logged.
inline constexpr char16_t NotComm[] = u"Not Comm";
inline bool IsNotComm(std::u16string_view portText) { return portText.empty() || portText == NotComm; }

extern bool SendStop;
// A transfer is running: a further press of Send is ignored until it ends.
extern bool SendRunning;

TTransferResult btn_SendClick(TTransferView& view);
void btn_SendStyleClick(TTransferView& view);
void pnl_CommClick(TTransferView& view);

// ---------------------------------------------------------------- tests

void InitUnitTransfer();

}  // namespace unit_Transfer
