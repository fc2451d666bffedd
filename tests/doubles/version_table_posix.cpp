// The tests' version table behind the version calls' table in use.
#include "doubles/version_table.h"

namespace platform {

void SetVersionTable(const TVersionTable* table) { VersionTableInUse() = table; }

}  // namespace platform
