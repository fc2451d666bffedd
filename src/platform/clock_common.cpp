// The tick count, the pause and the input-wait deadline over the system's
// clock, or over the clock source a test put in.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// The clock source a test put in, or nullptr for the system's clock.
std::atomic<TClockSource*> Source{nullptr};

// The slice hook of the waits: who runs between slices, and how long a slice is.
struct TSliceHook {
    std::mutex Lock;
    std::function<void()> Hook;
    uint32_t SliceMs = 0;
};

TSliceHook& Slices() {
    static TSliceHook slices;
    return slices;
}

// The hook and its slice length; no hook: one slice as long as the wait.
std::function<void()> SliceHook(uint32_t& sliceMs) {
    std::lock_guard<std::mutex> lock(Slices().Lock);
    sliceMs = Slices().Hook ? Slices().SliceMs : 0xFFFFFFFFu;
    return Slices().Hook;
}

}  // namespace

void SetClockSource(TClockSource* source) { Source.store(source, std::memory_order_release); }

uint32_t GetTickCount() {
    if (TClockSource* source = Source.load(std::memory_order_acquire)) return source->TickCount();
    return SystemTickCount();
}

void SetWaitSliceHook(std::function<void()> hook, uint32_t sliceMs) {
    std::lock_guard<std::mutex> lock(Slices().Lock);
    Slices().Hook = std::move(hook);
    Slices().SliceMs = sliceMs > 0 ? sliceMs : 1;
}

void Sleep(uint32_t ms) {
    uint32_t sliceMs = 0;
    const std::function<void()> slice = SliceHook(sliceMs);
    if (TClockSource* source = Source.load(std::memory_order_acquire)) return source->Sleep(ms, sliceMs, slice);
    if (!slice) {
        // A request made before the pause ends it as one made during it does
        // (a stop while the reply to a frame is awaited ends that wait at once).
        if (!TerminationRequested()) SystemSleep(ms);
        return;
    }
    // Measured from the start, so the time the hook takes is part of the pause, not added to it.
    const uint32_t start = SystemTickCount();
    for (;;) {
        const uint32_t elapsed = SystemTickCount() - start;
        if (elapsed >= ms || TerminationRequested()) return;
        SystemSleep(std::min(ms - elapsed, sliceMs));
        if (SystemTickCount() - start < ms) slice();
    }
}

bool ClockWait(uint32_t timeoutMs, const std::function<TWaitState(uint32_t)>& ready) {
    uint32_t sliceMs = 0;
    const std::function<void()> slice = SliceHook(sliceMs);
    if (TClockSource* source = Source.load(std::memory_order_acquire))
        return source->Wait(timeoutMs, sliceMs, slice, ready);
    const uint32_t start = SystemTickCount();
    for (;;) {
        const uint32_t elapsed = SystemTickCount() - start;
        const uint32_t remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        const TWaitState state = ready(std::min(remaining, sliceMs));
        if (state == TWaitState::Ready) return true;
        if (state == TWaitState::Failed || remaining == 0 || TerminationRequested()) return false;
        if (slice) slice();
    }
}

}  // namespace platform
