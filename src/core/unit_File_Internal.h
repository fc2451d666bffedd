// What the parts of unit_File share among themselves and no other unit needs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace unit_File_Internal {

// The send log path a front end chose (dov send --log); empty for the default.
extern std::u16string SendLogOverride;
// The transfer being logged: its timestamp line and the log's length after its
// last line (-1 before any); the frame line held while its frame goes out.
extern std::u16string SendLogStamp;
extern int64_t SendLogOwnEnd;
extern platform::TFileAppend SendLogHeld;

// "Cannot open file X: reason" with the last OS error, as an EInOutError.
[[noreturn]] void RaiseFileError(const char* action, const std::u16string& path);

}  // namespace unit_File_Internal
