// What the parts of unit_File share among themselves and no other unit needs.
#pragma once

#include <string>

namespace unit_File_Internal {

// The send log path a front end chose (dov send --log); empty for the default.
extern std::u16string SendLogOverride;

// "Cannot open file X: reason" with the last OS error, as an EInOutError.
[[noreturn]] void RaiseFileError(const char* action, const std::u16string& path);

}  // namespace unit_File_Internal
