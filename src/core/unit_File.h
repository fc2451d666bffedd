// unit_File: the application status record, the schedule table, the schedule
// files and the send log, with the text helpers every unit shares.
// Standard C++ only; the few OS calls go through platform/.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace unit_File {

// ---------------------------------------------------------------- errors

// A file failure: carries the OS error code; the message names the file and the
// OS's reason ("Cannot create file /x/Plan.DOV: Permission denied").
class EInOutError : public std::runtime_error {
public:
    EInOutError(int errorCode, const std::string& message)
        : std::runtime_error(message), ErrorCode(errorCode) {}
    int ErrorCode;
};

// A text that is not the number it should be; the message names the text.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operating-system call failed; carries the last OS error code.
class EOSError : public std::runtime_error {
public:
    EOSError(uint32_t errorCode, const std::string& message)
        : std::runtime_error(message), ErrorCode(errorCode) {}
    uint32_t ErrorCode;
};

// Raises EOSError for the platform's last error code: "System Error. Code: N.\n<text>",
// or "A call to an OS function failed" when the code is 0.
[[noreturn]] void RaiseLastOSError();

// ---------------------------------------------------------------- text

// Strict integer conversion: optional sign, then decimal digits, or "$" and
// hexadecimal digits; nothing else, no blanks. Decimal must fit a signed 32-bit
// value; "$" takes up to 8 hex digits read as 32 bits (so "$FFFFFFFF" is -1).
// Raises EConvertError naming the text ("'1x' is not a valid integer value").
int32_t StrToInt(std::u16string_view text);
// As StrToInt, false instead of raising.
bool TryStrToInt(std::u16string_view text, int32_t& value);
// value in decimal, zero-padded to at least `digits` digits: the "0", "00" and "000" patterns.
std::u16string FormatNum(int32_t value, int digits);
// The low 4 x digits bits of value as that many upper-case hexadecimal digits:
// HexText(0x1C, 2) is "1C", HexText(0x12AB, 4) "12AB". Every hexadecimal text
// the system writes (frame lines, station addresses, faults, version keys) is made here.
std::string HexText(uint32_t value, int digits);
// The value of one hexadecimal digit, either case; -1 for any other character.
int HexDigitValue(char16_t c);

// UTF-16 <-> UTF-8, for messages, paths and the terminal. Lone surrogates that
// carry an undecodable file byte (U+DC80..U+DCFF) come back as that byte.
std::string TextToUtf8(std::u16string_view text);
std::u16string Utf8ToText(std::string_view text);
// A text from a file made fit for a terminal or a message: control characters
// and bytes that are no character of the code page shown as \r, \t, \xHH.
std::string PrintableText(std::u16string_view text);
// The same of a UTF-8 text, as every message and output line shows a file name.
std::string PrintableText(std::string_view utf8);
// The text ended as a sentence: a full stop added unless it ends in one
// already (or in "!" or "?"), as the system's own texts often do; "" stays "".
std::u16string WithFullStop(std::u16string text);
// A text as a message quotes it: whole in single quotes, or its first 40
// characters and its length, so that a field of a megabyte from a hand-edited
// file still gives a message of one line; made printable as PrintableText does.
std::string QuotedText(std::u16string_view text);

// ---------------------------------------------------------------- application status

struct TLandCodepage {
    uint16_t wLanguage;
    uint16_t wCodePage;
};

struct TAppStatus {
    std::u16string Path;       // program directory, ending with the path delimiter
    std::u16string Name;       // executable file name cut before its first "."
    std::u16string Version;    // FileVersion of the version resource
    std::u16string Copyright;  // LegalCopyright of the version resource
    int32_t ScreenW = 0;
    int32_t ScreenH = 0;
    std::u16string Option;     // first command-line argument, or empty
};

extern TAppStatus App;

// Fills App: version strings, Path and Name from the running executable,
// Option from args (the arguments after the program name), the screen size as
// handed in by the window (the command line passes 0, 0).
void SetAppStatus(const std::vector<std::u16string>& args, int32_t screenW, int32_t screenH);
// Version and Copyright of App from the executable's version information.
void LoadVersionInfo();
// What --version prints for the program named: "dov (DOV II) 1.0.0.0" and the
// copyright line, from the executable's version information (LoadVersionInfo).
std::string AppVersionText(std::string_view program);
// Of an executable's full path: the directory up to and including its last
// path delimiter, and the file name cut before its first ".".
std::u16string ExtractAppPath(const std::u16string& exePath);
std::u16string ExtractAppName(const std::u16string& exePath);

// ---------------------------------------------------------------- schedule table

// The entry types, the one place their rules are written: the text an entry's
// PCType holds, the code bits 31 to 28 of its frame word carry, whether it has
// a time of day (HH, MM, SS, ms) and its row here, which indexes per-type counters.
// An empty PCType is no entry; any other text counts as no type.
struct TPrgType {
    const char* Name;    // compared exactly, case included
    uint32_t FrameCode;  // 1, 2, 3
    bool Timed;          // if false, its time fields stay empty and are not sent
    int Index;           // 0, 1, 2: its row in PrgTypes
};
inline constexpr int PrgTypeCount = 3;
inline constexpr TPrgType PrgTypes[PrgTypeCount] = {
    {"PC", 1, true, 0},
    {"SPC", 2, false, 1},
    {"CO", 3, true, 2},
};
// The row of the type text, exactly as written; nullptr for "" and any other text.
const TPrgType* FindPrgType(std::u16string_view type);
// The row of a frame word's type code; nullptr for 0 and the codes no type has.
const TPrgType* FindPrgTypeByCode(uint32_t code);

struct TProgram {
    std::u16string PCType;  // "" or a PrgTypes name
    std::u16string PCNum;   // "001".."255" or ""
    std::u16string HH;
    std::u16string MM;
    std::u16string SS;
    std::u16string ms;      // hundredths of a second
    bool operator==(const TProgram&) const = default;
};

inline constexpr int PrgMax = 255;
// The schedule, entries 1 to 255; element 0 is never used.
extern TProgram Prg[PrgMax + 1];

enum class TPrgTimeField { HH, MM, SS, ms };

void SetPrgType(int n, const std::u16string& type);
void SetPrgTime(int n, TPrgTimeField field, const std::u16string& text);
void InsPrg(int n);
void DelPrg(int n);
void ClearPrg();
// Gives every entry of a PrgTypes type its per-type number; first step of COPCNum.
void RenumberPrg();
// The same on any run of entries, counted from its first (dov check numbers a file's copy).
void RenumberPrg(std::span<TProgram> entries);

// ---------------------------------------------------------------- schedule files

// The name box of the File panel, as SetEvent needs it.
class TNameBox {
public:
    virtual ~TNameBox() = default;
    virtual void Clear() = 0;  // empties the item list and the edit text
    virtual void AddItem(const std::u16string& item) = 0;
};

// The saved-schedule list: file names cut before their first ".".
extern std::vector<std::u16string> rEvent;

// The Windows device a file name stands for, as Windows reads a name: CON, PRN,
// AUX, NUL, COM0 to COM9, LPT0 to LPT9 (and COM/LPT with a superscript 1, 2 or 3),
// CONIN$ and CONOUT$, in any case, with any extension and blanks before it
// ("com1.DOV", "Aux.txt", "NUL .tar.gz"). Its canonical name ("COM1"), or ""
// when the name is a file's. The same on every OS, so that a schedule saved
// anywhere opens on Windows.
std::u16string WindowsDeviceName(std::u16string_view fileName);
// Why the last part of path (after the last /, \ or :) is no file on Windows but a
// device ("on Windows COM1 is a device (a serial port), ..."), "" when it is a
// file's name. Checked before any schedule file is opened or created.
std::string DeviceNameFault(std::u16string_view path);
// Why the name cannot be a schedule's, in the operator's words, "" when it can:
// one of the nine characters of the key filter or NUL, a control character, a
// name too long for a file name with ".DOV", a Windows device name. That the
// name is not empty is the caller's business.
std::string ScheduleNameFault(std::u16string_view name);
bool IsScheduleNameAllowed(std::u16string_view name);
// EInOutError "Cannot save the schedule 'COM1': <fault>. Choose another name."
// (action "save" or "read") when ScheduleNameFault finds one.
void CheckScheduleName(std::u16string_view name, const char* action);

// App.Path + name + ".DOV".
std::u16string ScheduleFilePath(const std::u16string& fName);

// Saves Prg under the schedule name; EInOutError on failure (a refused name too).
// The earlier file of that name stays intact until the new one is complete.
void WriteEvent(const std::u16string& fName);
// Loads Prg from the schedule name; any I/O error empties the table silently.
void ReadEvent(const std::u16string& fName);
// The same two on a full path, letting every I/O error pass (for dov).
void WritePrgFile(const std::u16string& path);
void ReadPrgFile(const std::u16string& path);
// One line of a schedule file and back: the six fields joined by ",", and the
// splitting rule that reads them (the first five up to each ",", the rest in ms).
std::u16string PrgEntryLine(const TProgram& entry);
TProgram PrgEntryFromLine(std::u16string_view line);
// The most bytes a schedule file may hold. A saved schedule is at most 5100
// bytes (255 lines "PC,001,06,30,00,00" with CR LF); this leaves hand-edited
// files about eight hundred times that, and keeps a wrong file
// (a device, a log, an image) from filling memory.
inline constexpr size_t ScheduleFileLimit = 4u << 20;
// The lines of a schedule file as loading reads them: each ends at LF, a CR
// before the LF is not part of it, a last line without LF counts; a UTF-8 byte
// order mark before the first line is no part of it; at most maxLines are
// decoded. EInOutError naming the file when it cannot be read or is larger
// than ScheduleFileLimit (read no further than that).
std::vector<std::u16string> ReadScheduleLines(const std::u16string& path, size_t maxLines = SIZE_MAX);
// Refreshes rEvent and the name box from the listed schedule file names
// (already filtered to "*.DOV" and sorted by the caller).
void SetEvent(TNameBox& cmb_File, const std::vector<std::u16string>& fileNames);
// The key filter of the name box: the character, or 0 when it is refused.
char16_t cmb_FileKeyPress(char16_t key);

// ---------------------------------------------------------------- send log

inline constexpr char16_t SendLogName[] = u"SendLog.Dat";
// App.Path + "SendLog.Dat", unless a front end pointed the log elsewhere.
std::u16string SendLogPath();
// dov send --log FILE; empty returns to the default.
void SetSendLogPath(const std::u16string& path);

// Appends one line to the send log; EInOutError on failure. Each append is
// of whole lines under the log's lock (platform/files.h), held for that
// append alone. A frame line that finds another program's lines after this
// transfer's last one (two senders on two ports, one log) repeats the
// transfer's timestamp line first, so the log stays a sequence of pieces that
// each begin with the timestamp of the transfer they belong to.
void WriteSendLog(const std::u16string& wdata);
// A transfer's timestamp line: kept, and appended together with the
// transfer's first frame line, so a transfer whose first frame never goes
// out leaves no line.
void SendLogTransferBegin(const std::u16string& stamp);
// The frame line of a frame that went out, appended after its write (no
// line is ever taken back); the transfer's timestamp line before it when
// due. EInOutError on failure, and when the wait for the lock gave up.
void SendLogFrame(const std::u16string& line);
// Before a frame's write: waits until nobody holds the log's lock, checks
// that the log has room for the frame's line (and a timestamp line), and
// lets the lock go at once, so that a frame goes out only when its line can
// follow. False when the wait gave up (a stop); EInOutError when the log
// cannot be opened or has no room.
bool SendLogFree(const std::u16string& line);
// While another program holds the log's lock, every append and SendLogFree
// try again each SendLogLockPollMs and ask wait with the milliseconds
// waited so far; false gives up. No wait set: they wait until it is free.
inline constexpr uint32_t SendLogLockPollMs = 20;
void SetSendLogWait(std::function<bool(uint32_t waitedMs)> wait);
// Before a transfer: EInOutError when the send log is a place no line can be
// appended to without waiting or at all (a directory, a FIFO nobody reads).
void SendLogCheck();
// "yyyymmdd hhnnss"
std::u16string SendLogTimeStamp(const std::tm& t);
std::u16string SendLogTimeStampNow();
// " XX,XX,...," for the bytes of one frame.
std::u16string SendLogFrameLine(const uint8_t* bytes, size_t count);

// Reading the send log back (dov log), one line at a time.
// True for a timestamp line, "yyyymmdd hhnnss".
bool IsSendLogTimeStamp(std::u16string_view line);
bool IsSendLogTimeStamp(std::string_view line);  // the bytes of a line as read
// What is wrong with the date and time of a timestamp line ("month 13 outside
// 01-12, hour 24 outside 00-23"), "" when it is a moment that can be.
std::string SendLogTimeStampFault(std::u16string_view line);
// The longest line the send log reader takes (a frame line is 238 characters;
// one of the largest frame the port takes, 1540): longer lines are skipped unread.
inline constexpr size_t SendLogLineLimit = 64 * 1024;
// A frame line read back: its bytes, or why the line is not a frame line.
struct TSendLogFrame {
    bool OK = false;
    std::vector<uint8_t> Bytes;
    std::string Reason;  // when not OK, e.g. "character 5: 'G' is not a hexadecimal digit"
};
TSendLogFrame ParseSendLogFrameLine(std::u16string_view line);
TSendLogFrame ParseSendLogFrameLine(std::string_view line);  // the bytes of a line as read

// ---------------------------------------------------------------- tests

// Back to the state at program start: App, Prg, rEvent and the send log path.
void InitUnitFile();

}  // namespace unit_File
