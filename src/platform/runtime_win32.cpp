// The runtime folder on Windows: none is needed.
#include "platform/runtime.h"

namespace platform {

void RuntimeFolderPrepare() {}

}  // namespace platform
