// The system clock on Windows: GetTickCount (wraps at 2^32 after 49.7 days) and Sleep.
#include <windows.h>

#include "platform/clock.h"

namespace platform {

uint32_t SystemTickCount() { return ::GetTickCount(); }

void SystemSleep(uint32_t ms) { ::Sleep(ms); }

}  // namespace platform
