// What the parts of unit_File share among themselves and no other unit needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace unit_File_Internal {

// The send log path a front end chose (dov send --log); empty for the default.
extern std::u16string SendLogOverride;
// The transfer being logged: its timestamp line, whether it is still to go in
// (with the first frame line), and the log's length after its last line (-1
// before any).
extern std::u16string SendLogStamp;
extern bool SendLogStampDue;
extern int64_t SendLogOwnEnd;
// How long a line waits for the log's lock (SetSendLogWait).
extern std::function<bool(uint32_t)> SendLogWait;

// "Cannot open file X: reason" with the last OS error, as an EInOutError.
[[noreturn]] void RaiseFileError(const char* action, const std::u16string& path);

}  // namespace unit_File_Internal
