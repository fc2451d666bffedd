// The version table that stands in for the version resource where the OS has
// none (the values of the Windows resource, compiled in). Tests point the
// version calls at another table (tests/doubles/version_table.h) to see how
// LoadVersionInfo reads it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct TVersionTable {
    bool Present = true;  // false: the executable carries no version information
    // The translation table: language and code page pairs; empty means none.
    std::vector<std::pair<uint16_t, uint16_t>> Translations;
    // Values by sub-block path, e.g. "\StringFileInfo\040904E4\FileVersion".
    std::vector<std::pair<std::u16string, std::u16string>> Strings;
};

// The table built into the program: the project's version, translation 0409/04E4.
const TVersionTable& BuiltInVersionTable();
// The table the version calls read: nullptr for the built-in one. A test points
// it at another, as the serial system-call table is changed.
const TVersionTable*& VersionTableInUse();

// The codes of the version resource the version calls leave in LastError(), as
// Windows has them (SysErrorMessage gives their texts on every OS); a buffer too
// short is the OS's own ShortBufferError().
inline constexpr uint32_t VersionErrorResourceDataNotFound = 1812;  // ERROR_RESOURCE_DATA_NOT_FOUND
inline constexpr uint32_t VersionErrorResourceTypeNotFound = 1813;  // ERROR_RESOURCE_TYPE_NOT_FOUND

}  // namespace platform
