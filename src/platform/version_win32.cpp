// Version information on Windows: the executable's own version resource,
// read with the version functions of version.dll.
#include "platform/version.h"

#include <windows.h>

// winver.h maps these names to their ANSI or wide forms; here they are ours.
#undef GetFileVersionInfoSize
#undef GetFileVersionInfo
#undef VerQueryValue

namespace platform {

namespace {

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

}  // namespace

uint32_t GetFileVersionInfoSize(const std::u16string& path) {
    DWORD ignored = 0;
    return ::GetFileVersionInfoSizeW(Wide(path), &ignored);
}

bool GetFileVersionInfo(const std::u16string& path, uint32_t size, void* data) {
    return ::GetFileVersionInfoW(Wide(path), 0, size, data) != 0;
}

bool VerQueryValue(const void* data, const std::u16string& subBlock, const void** value, uint32_t* length) {
    void* found = nullptr;
    UINT foundLength = 0;
    if (!::VerQueryValueW(data, Wide(subBlock), &found, &foundLength)) return false;
    *value = found;
    *length = foundLength;
    return true;
}

}  // namespace platform
