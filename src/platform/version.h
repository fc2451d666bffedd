// The executable's version information, queried as the Win32 version calls are:
// a size, a copy of the data, and values by sub-block path
// ("\VarFileInfo\Translation\", "\StringFileInfo\040904E4\FileVersion").
// On Windows this is the real version resource; elsewhere a table compiled in
// from the same values, which tests may replace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 0 on failure, reason in LastError().
uint32_t GetFileVersionInfoSize(const std::u16string& path);
bool GetFileVersionInfo(const std::u16string& path, uint32_t size, void* data);
// Points *value into data; *length is the value's length (characters for text,
// bytes for the translation table).
bool VerQueryValue(const void* data, const std::u16string& subBlock, const void** value, uint32_t* length);

}  // namespace platform
