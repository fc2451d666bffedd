// The console on POSIX: a terminal takes the locale's UTF-8 bytes as written.
#include "platform/console.h"

namespace platform {

void StandardStreamsToConsole() {}

}  // namespace platform
