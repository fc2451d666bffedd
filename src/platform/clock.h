// The tick count, the pause and the reply-wait deadline, with a fake clock for tests.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
uint32_t GetTickCount();
// Pauses the thread (Sleep).
void Sleep(uint32_t ms);

}  // namespace platform
