// The system clock on Windows: GetTickCount (wraps at 2^32 after 49.7 days) and Sleep.
#include <windows.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace platform {

uint32_t SystemTickCount() { return ::GetTickCount(); }

void SystemSleep(uint32_t ms) {
    // In short steps, so a termination request (Ctrl+C, handled on another
    // thread) ends a pause early.
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= ms || TerminationRequested()) return;
        ::Sleep(std::min<DWORD>(ms - elapsed, 20));
    }
}

}  // namespace platform
