// unit_File: the send log, a record of every frame sent, appended only.
#include <array>
#include <chrono>
#include <cstdio>
#include <type_traits>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "unit_File.h"
#include "unit_File_Internal.h"

namespace unit_File {

// Appends lines to a shared text log, taking its lock for each append, and reads such lines back.
// A transfer starts with SendLogTransferBegin, which only sets state; SendLogFree can then test
// the lock and the room for a line, and SendLogFrame writes it. Both writers end in SendLogAppend,
// which compares the log's length with SendLogOwnEnd to tell whether another sender wrote in
// between. The parsing half keeps no transfer state: its templates serve UTF-16 and single-byte
// text alike and are built around the line shapes that SendLogTimeStamp and SendLogFrameLine
// produce.
std::u16string SendLogPath() {
    return unit_File_Internal::SendLogOverride.empty() ? App.Path + SendLogName
                                                       : unit_File_Internal::SendLogOverride;
}

// An empty path brings back the default. SendLogPath works the path out on every call, so a change
// takes effect with the next log operation.
void SetSendLogPath(const std::u16string& path) { unit_File_Internal::SendLogOverride = path; }

namespace {

using unit_File_Internal::SendLogOwnEnd;
using unit_File_Internal::SendLogStamp;
using unit_File_Internal::SendLogStampDue;

// Reads the last OS error through RaiseFileError, so nothing that could change that error may run
// between the failed call and this one.
[[noreturn]] void RaiseSendLogError(const std::u16string& path) {
    unit_File_Internal::RaiseFileError("Cannot write to the send log", path);
}

// Opens the log and takes its lock, trying again while another program holds
// it, as long as the wait set says. False when the wait gave up.
bool SendLogTake(const std::u16string& path, platform::TFileAppend& held) {
    // The elapsed time is an unsigned difference, so it stays right when the tick counter wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        bool busy = false;
        if (platform::FileAppendBegin(path, held, &busy)) return true;
        // Only a held lock is worth another try; every other failure to open is raised at once.
        if (!busy) RaiseSendLogError(path);
        const uint32_t waited = platform::GetTickCount() - start;
        // The wait function gets the milliseconds waited so far and returns false to give up. With
        // none set, the loop goes on until the lock is free.
        if (unit_File_Internal::SendLogWait && !unit_File_Internal::SendLogWait(waited)) {
            // Leaves a described Busy error behind, so a caller that raises on false reports the
            // lock as the reason.
            platform::DescribedError(platform::TErrorKind::Busy,
                                     "another program holds it (its lock), and the wait for it was given up");
            return false;
        }
        platform::Sleep(SendLogLockPollMs);
    }
}

// Appends the lines (each without its line end) in one piece under the lock.
// A frame line of this transfer that finds another sender's lines after its
// last one, or whose timestamp line is still due, goes in after the timestamp.
void SendLogAppend(const std::u16string& wdata, bool frame) {
    // Opened, appended to and closed for every piece (created when absent),
    // so another program can read the log at any time.
    const std::u16string path = SendLogPath();
    platform::TFileAppend held;
    if (!SendLogTake(path, held)) RaiseSendLogError(path);
    std::string content;
    if (!frame && IsSendLogTimeStamp(wdata)) {
        // A timestamp written as a line of its own becomes the transfer's stamp and is no longer
        // due, so the next frame line does not repeat it.
        SendLogStamp = wdata;
        SendLogStampDue = false;
    } else if (!SendLogStamp.empty() && (SendLogStampDue || held.Before != SendLogOwnEnd)) {
        // Example: our last line ended at length 500 and the log is now 740 long, so someone else
        // added 240 bytes and the stamp is repeated. Stamp and line go out as one string under one
        // lock, so no other sender that takes the lock can get between them.
        content = platform::TextToAnsi(SendLogStamp) + "\r\n";
    }
    content += platform::TextToAnsi(wdata) + "\r\n";
    if (!platform::FileAppendWrite(held, content)) {
        // The error is saved around FileAppendEnd, which may set its own; the message must give
        // the reason the write failed.
        const uint32_t code = platform::LastError();
        platform::FileAppendEnd(held);
        platform::SetLastError(code);
        RaiseSendLogError(path);
    }
    // Taken before FileAppendEnd, so the sum below does not depend on what that call leaves in
    // held.
    const int64_t before = held.Before;
    if (!platform::FileAppendEnd(held)) RaiseSendLogError(path);
    // Cleared only after the write and the close have both succeeded: a frame line that failed
    // leaves the stamp due for the next try.
    if (frame) SendLogStampDue = false;
    // Counts the converted bytes, line ends and any stamp included, not UTF-16 units. A negative
    // length stays -1, so it still matches a next append that also finds -1.
    SendLogOwnEnd = before < 0 ? -1 : before + static_cast<int64_t>(content.size());
}

}  // namespace

void WriteSendLog(const std::u16string& wdata) { SendLogAppend(wdata, false); }

// Writes nothing. The stamp goes in with the first frame line, so a transfer that logs no frame
// leaves no lone timestamp.
void SendLogTransferBegin(const std::u16string& stamp) {
    SendLogStamp = stamp;
    SendLogStampDue = true;
    SendLogOwnEnd = -1;
}

void SendLogFrame(const std::u16string& line) { SendLogAppend(line, true); }

// Returns false only when the wait for the lock was given up; any other failure, a lack of room
// included, is raised. The lock is released again before returning, because SendLogFrame takes it
// itself.
bool SendLogFree(const std::u16string& line) {
    const std::u16string path = SendLogPath();
    platform::TFileAppend held;
    if (!SendLogTake(path, held)) return false;
    // Room for the line and the timestamp that may go before it.
    const size_t bytes = (SendLogStamp.empty() ? 0 : SendLogStamp.size() + 2) + line.size() + 2;
    // The two extra characters per line are its CR and LF: a 15-character stamp and a
    // 238-character line ask for 17 + 240 = 257 bytes.
    const bool room = platform::FileAppendRoom(held, bytes);
    const uint32_t code = platform::LastError();
    platform::FileAppendEnd(held);
    if (!room) {
        platform::SetLastError(code);
        RaiseSendLogError(path);
    }
    return true;
}

void SetSendLogWait(std::function<bool(uint32_t)> wait) { unit_File_Internal::SendLogWait = std::move(wait); }

void SendLogCheck() {
    const std::u16string path = SendLogPath();
    if (!platform::FileAppendCheck(path)) RaiseSendLogError(path);
}

// 5 March 2024, 08:07:09 gives "20240305 080709": 15 characters with the blank at index 8, the
// shape IsTimeStampLine tests for. A change here must be made there too.
std::u16string SendLogTimeStamp(const std::tm& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return Utf8ToText(text);
}

std::u16string SendLogTimeStampNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return SendLogTimeStamp(*std::localtime(&now));
}

// The bytes 02 and FF give " 02,FF,": a leading blank, then three characters per byte, the last
// comma included. With no bytes the line is a lone blank, which ParseFrameLine refuses.
std::u16string SendLogFrameLine(const uint8_t* bytes, size_t count) {
    std::u16string line;
    line.reserve(1 + count * 3);
    line += u' ';
    for (size_t i = 0; i < count; ++i) {
        const std::string digits = HexText(bytes[i], 2);
        line += char16_t(digits[0]);
        line += char16_t(digits[1]);
        line += u',';
    }
    return line;
}

namespace {

template <typename TChar>
bool IsDigits(std::basic_string_view<TChar> text) {
    // True for empty text as well; IsTimeStampLine rules that out by testing the length first.
    for (const TChar c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "character 5: 'G'" for a message about the character at index at.
template <typename TChar>
std::string CharacterAt(std::basic_string_view<TChar> line, size_t at) {
    // The cast to unsigned comes first because char may be signed: byte E9 would otherwise widen
    // to FFE9 instead of 00E9.
    const std::u16string one(1, static_cast<char16_t>(static_cast<std::make_unsigned_t<TChar>>(line[at])));
    return "character " + std::to_string(at + 1) + ": " + QuotedText(one);
}

template <typename TChar>
bool IsTimeStampLine(std::basic_string_view<TChar> line) {
    // Tests the shape only, so "99999999 999999" passes; SendLogTimeStampFault judges the values.
    // The length test must stay first, as it keeps the index and both substr calls in range.
    return line.size() == 15 && line[8] == ' ' && IsDigits(line.substr(0, 8)) && IsDigits(line.substr(9));
}

// A hexadecimal digit's value, -1 for any other character (a log holds
// millions of them: a table, not a call).
template <typename TChar>
int HexDigit(TChar c) {
    static const auto Values = [] {
        std::array<int8_t, 128> values{};
        values.fill(-1);
        for (int d = 0; d < 10; ++d) values[static_cast<size_t>('0' + d)] = static_cast<int8_t>(d);
        for (int d = 0; d < 6; ++d) {
            values[static_cast<size_t>('A' + d)] = static_cast<int8_t>(10 + d);
            values[static_cast<size_t>('a' + d)] = static_cast<int8_t>(10 + d);
        }
        return values;
    }();
    // Without the unsigned cast a byte from 80 up could be a negative index; with it, such a byte
    // is past the table's end and gives -1.
    const auto code = static_cast<std::make_unsigned_t<TChar>>(c);
    return code < Values.size() ? Values[code] : -1;
}

template <typename TChar>
TSendLogFrame ParseFrameLine(std::basic_string_view<TChar> line) {
    TSendLogFrame frame;
    const auto fail = [&frame](std::string reason) {
        // Drops the bytes read so far, so a refused line never returns part of a frame.
        frame.Bytes.clear();
        frame.Reason = std::move(reason);
        return frame;
    };
    if (line.empty() || line[0] != ' ') return fail("a frame line starts with a blank");
    if (line.size() < 4) return fail("no byte after the blank");
    frame.Bytes.reserve((line.size() - 1) / 3);
    // Each byte is two hexadecimal digits and a comma.
    for (size_t at = 1; at < line.size(); at += 3) {
        // Guards the three reads below. " 02,1F," ends cleanly at index 7, while " 02,1F" has only
        // two characters left at index 4 and is refused.
        if (at + 3 > line.size()) return fail("the line ends inside a byte");
        const int high = HexDigit(line[at]), low = HexDigit(line[at + 1]);
        if (high < 0) return fail(CharacterAt(line, at) + " is not a hexadecimal digit");
        if (low < 0) return fail(CharacterAt(line, at + 1) + " is not a hexadecimal digit");
        if (line[at + 2] != ',') return fail(CharacterAt(line, at + 2) + " is not the comma after a byte");
        frame.Bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    frame.OK = true;
    return frame;
}

}  // namespace

bool IsSendLogTimeStamp(std::u16string_view line) { return IsTimeStampLine(line); }
bool IsSendLogTimeStamp(std::string_view line) { return IsTimeStampLine(line); }

// Returns an empty string for a valid date and time, otherwise all faults joined by commas:
// "20230229 250000" gives "day 29 outside 01-28, hour 25 outside 00-23". The year has no range
// check.
std::string SendLogTimeStampFault(std::u16string_view line) {
    if (!IsSendLogTimeStamp(line)) return "not a timestamp";
    // Needs no digit check of its own, because the shape test above has already refused anything
    // else.
    const auto number = [&line](size_t at, size_t digits) {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) value = value * 10 + (line[i] - u'0');
        return value;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const int hour = number(9, 2), minute = number(11, 2), second = number(13, 2);
    static const int DaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::string faults;
    const auto check = [&faults](const char* what, int value, int low, int high) {
        if (value >= low && value <= high) return;
        char text[64];
        std::snprintf(text, sizeof text, "%s %02d outside %02d-%02d", what, value, low, high);
        faults += (faults.empty() ? "" : ", ") + std::string(text);
    };
    check("month", month, 1, 12);
    // The month must be in range before it may index DaysIn; with a bad month the day is only held
    // to 1 to 31.
    if (month >= 1 && month <= 12) check("day", day, 1, DaysIn[month - 1] + (month == 2 && leap ? 1 : 0));
    else check("day", day, 1, 31);
    check("hour", hour, 0, 23);
    check("minute", minute, 0, 59);
    check("second", second, 0, 59);
    return faults;
}

TSendLogFrame ParseSendLogFrameLine(std::u16string_view line) { return ParseFrameLine(line); }
TSendLogFrame ParseSendLogFrameLine(std::string_view line) { return ParseFrameLine(line); }

}  // namespace unit_File
