// The tick count, the pause and the reply-wait deadline, over the system's clock
// or one a test puts in (the fake clock of tests/doubles).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
uint32_t GetTickCount();
// Pauses the thread (Sleep).
void Sleep(uint32_t ms);

// What a readiness test found: input waiting, not yet, or a failure
// (the device is gone) that no amount of waiting will mend.
enum class TWaitState { Ready, NotYet, Failed };
// Waits until ready reports Ready (true) or Failed (false), or timeoutMs of tick
// time have passed (false). ready(ms) may block up to ms real milliseconds; on
// the fake clock it is asked with 0 and fake time moves instead.
bool ClockWait(uint32_t timeoutMs, const std::function<TWaitState(uint32_t)>& ready);

// Slices every pause and input wait that follows into pieces of at most sliceMs
// and runs hook between them (the window repaints there during a transfer). A
// wait still ends when it would without it: the hook's own time is part of it.
// An empty hook: no slices.
void SetWaitSliceHook(std::function<void()> hook, uint32_t sliceMs = 50);

// The operating system's own clock, one implementation per OS (clock_posix.cpp,
// clock_win32.cpp); the routines above use it unless a clock source is set.
uint32_t SystemTickCount();
void SystemSleep(uint32_t ms);

// Another clock for the routines above: the seam the tests' fake clock uses.
// Sleep and Wait get the slice hook in force (sliceMs 0xFFFFFFFF and an empty
// slice when there is none) and run it between pieces as the system clock does.
class TClockSource {
public:
    virtual ~TClockSource() = default;
    virtual uint32_t TickCount() = 0;
    virtual void Sleep(uint32_t ms, uint32_t sliceMs, const std::function<void()>& slice) = 0;
    virtual bool Wait(uint32_t timeoutMs, uint32_t sliceMs, const std::function<void()>& slice,
                      const std::function<TWaitState(uint32_t)>& ready) = 0;
};
// From now on the routines above run on source; nullptr: the system's clock again.
// Read without a lock: a wait on the system's clock takes no extra branch but this.
void SetClockSource(TClockSource* source);

}  // namespace platform
