// unit_File: the send log, a record of every frame sent, appended only.
#include <chrono>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "unit_File.h"
#include "unit_File_Internal.h"

namespace unit_File {

std::u16string SendLogPath() {
    return unit_File_Internal::SendLogOverride.empty() ? App.Path + SendLogName
                                                       : unit_File_Internal::SendLogOverride;
}

void SetSendLogPath(const std::u16string& path) { unit_File_Internal::SendLogOverride = path; }

namespace {

using unit_File_Internal::SendLogHeld;
using unit_File_Internal::SendLogOwnEnd;
using unit_File_Internal::SendLogStamp;

[[noreturn]] void RaiseSendLogError(const std::u16string& path) {
    unit_File_Internal::RaiseFileError("Cannot write to the send log", path);
}

// Where this transfer's last line ended before the piece now held.
int64_t SendLogOwnEndBefore = -1;

// Appends the line under the log's lock and keeps the lock; see WriteSendLog.
void SendLogAppendHeld(const std::u16string& wdata) {
    // Opened, appended to and closed for every line (created when absent), so
    // another program can read the log at any time.
    const std::u16string path = SendLogPath();
    platform::FileAppendEnd(SendLogHeld);
    if (!platform::FileAppendBegin(path, SendLogHeld)) RaiseSendLogError(path);
    std::string content;
    if (IsSendLogTimeStamp(wdata)) {
        SendLogStamp = wdata;
    } else if (!SendLogStamp.empty() && SendLogHeld.Before != SendLogOwnEnd) {
        // Another sender's lines came after ours: this piece names its transfer again.
        content = platform::TextToAnsi(SendLogStamp) + "\r\n";
    }
    content += platform::TextToAnsi(wdata) + "\r\n";
    if (!platform::FileAppendWrite(SendLogHeld, content)) {
        const uint32_t code = platform::LastError();
        platform::FileAppendEnd(SendLogHeld);
        platform::SetLastError(code);
        RaiseSendLogError(path);
    }
    SendLogOwnEndBefore = SendLogOwnEnd;
    SendLogOwnEnd = SendLogHeld.Before < 0 ? -1 : SendLogHeld.Before + static_cast<int64_t>(content.size());
}

}  // namespace

void WriteSendLog(const std::u16string& wdata) {
    SendLogAppendHeld(wdata);
    SendLogFrameEnd(true);
}

void SendLogFrameBegin(const std::u16string& wdata) { SendLogAppendHeld(wdata); }

void SendLogFrameEnd(bool wentOut) {
    if (SendLogHeld.File == -1) return;
    const std::u16string path = SendLogPath();
    bool ok = true;
    if (!wentOut) {
        // Under the same lock, so only this piece goes: the log holds the frames that went out.
        ok = platform::FileAppendCutBack(SendLogHeld);
        if (ok) SendLogOwnEnd = SendLogOwnEndBefore;  // as if the piece had not been written
    }
    const uint32_t code = platform::LastError();
    if (!platform::FileAppendEnd(SendLogHeld) || !ok) {
        if (!ok) platform::SetLastError(code);
        RaiseSendLogError(path);
    }
}

void SendLogCheck() {
    const std::u16string path = SendLogPath();
    if (!platform::FileAppendCheck(path)) RaiseSendLogError(path);
}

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

bool IsDigits(std::u16string_view text) {
    for (const char16_t c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// "character 5: 'G'" for a message about the character at index at.
std::string CharacterAt(std::u16string_view line, size_t at) {
    return "character " + std::to_string(at + 1) + ": " + QuotedText(line.substr(at, 1));
}

}  // namespace

bool IsSendLogTimeStamp(std::u16string_view line) {
    return line.size() == 15 && line[8] == u' ' && IsDigits(line.substr(0, 8)) && IsDigits(line.substr(9));
}

std::string SendLogTimeStampFault(std::u16string_view line) {
    if (!IsSendLogTimeStamp(line)) return "not a timestamp";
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
    if (month >= 1 && month <= 12) check("day", day, 1, DaysIn[month - 1] + (month == 2 && leap ? 1 : 0));
    else check("day", day, 1, 31);
    check("hour", hour, 0, 23);
    check("minute", minute, 0, 59);
    check("second", second, 0, 59);
    return faults;
}

TSendLogFrame ParseSendLogFrameLine(std::u16string_view line) {
    TSendLogFrame frame;
    const auto fail = [&frame](std::string reason) {
        frame.Bytes.clear();
        frame.Reason = std::move(reason);
        return frame;
    };
    if (line.empty() || line[0] != u' ') return fail("a frame line starts with a blank");
    if (line.size() < 4) return fail("no byte after the blank");
    frame.Bytes.reserve((line.size() - 1) / 3);
    // Each byte is two hexadecimal digits and a comma.
    for (size_t at = 1; at < line.size(); at += 3) {
        if (at + 3 > line.size()) return fail("the line ends inside a byte");
        const int high = HexDigitValue(line[at]), low = HexDigitValue(line[at + 1]);
        if (high < 0) return fail(CharacterAt(line, at) + " is not a hexadecimal digit");
        if (low < 0) return fail(CharacterAt(line, at + 1) + " is not a hexadecimal digit");
        if (line[at + 2] != u',') return fail(CharacterAt(line, at + 2) + " is not the comma after a byte");
        frame.Bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    frame.OK = true;
    return frame;
}

}  // namespace unit_File
