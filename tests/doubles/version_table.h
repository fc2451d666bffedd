// Another version table for the version calls where the OS has no version
// resource (POSIX), to see how LoadVersionInfo reads it.
#pragma once

#include "platform/version_table.h"

namespace platform {

// The table the version calls read from now on; nullptr returns to the built-in one.
void SetVersionTable(const TVersionTable* table);

}  // namespace platform
