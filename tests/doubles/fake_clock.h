// The fake clock of the tests: tick count, pauses and input waits move fake
// time instead of real time, so a transfer's real sequence runs in an instant.
// A scripted device takes part through the wait hook (it sees what was sent)
// and through events scheduled at fake moments (it answers). It runs behind the
// platform's clock source (platform/clock.h), which the programs keep.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// From now on GetTickCount returns fake time, starting at startTick (set it
// near 2^32 to test a wrapping tick count).
void FakeClockStart(uint32_t startTick);
// Back to the real clock; drops the hook and every pending event.
void FakeClockStop();
bool FakeClockActive();
// Moves fake time on, running the events that fall due on the way.
void FakeClockAdvance(uint32_t ms);
// Runs event when fake time reaches tick (during a pause or an input wait).
// An event that writes input for the waiting side must make sure it has
// arrived before it returns.
void FakeClockAt(uint32_t tick, std::function<void()> event);
// Runs at the start of every pause and every input wait, before time moves.
void FakeClockOnWait(std::function<void()> hook);

}  // namespace platform
