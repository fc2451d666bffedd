// unit_File: the send log, a record of every frame sent, appended only.
#include <chrono>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/files.h"
#include "unit_File.h"
#include "unit_File_Internal.h"

// Worked out afresh on each call, so a changed override counts from the next line written.
// App.Path keeps its closing delimiter, so the log's name is joined on directly.
std::u16string SendLogPath() {
    return unit_File_Internal::SendLogOverride.empty() ? App.Path + SendLogName
                                                       : unit_File_Internal::SendLogOverride;
}

// An empty path brings back the default beside the program.
void SetSendLogPath(const std::u16string& path) { unit_File_Internal::SendLogOverride = path; }

void WriteSendLog(const std::u16string& wdata) {
    // Opened, appended to and closed for every line (created when absent), so
    // another program can read the log at any time.
    const std::u16string path = SendLogPath();
    if (!platform::FileAppend(path, platform::TextToAnsi(wdata) + "\r\n"))
        unit_File_Internal::RaiseFileError("Cannot write to the send log", path);
}

// std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 give "202401". The
// 15 characters must keep the shape IsSendLogTimeStamp tests, or the log would not see a new
// transfer.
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
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string line;
    line.reserve(1 + count * 3);
    line += u' ';
    for (size_t i = 0; i < count; ++i) {
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 0xF];
        line += u',';
    }
    return line;
}
