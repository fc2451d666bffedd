// The system clock on POSIX: CLOCK_MONOTONIC, so setting the date moves nothing.
#include <cerrno>
#include <ctime>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace platform {

uint32_t SystemTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps at 2^32 like GetTickCount
}

void SystemSleep(uint32_t ms) {
    // An absolute end, so a signal that interrupts the pause does not stretch it.
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += static_cast<time_t>(ms / 1000u);
    end.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec += 1;
        end.tv_nsec -= 1000000000L;
    }
    // A termination request (dov send stopped by a signal) ends it early.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR && !TerminationRequested()) {
    }
}

}  // namespace platform
