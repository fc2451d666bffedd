// The tick count, the pause and the input-wait deadline over either the
// system's clock or the fake clock of the tests.
#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/fake_clock.h"
#include "platform/terminal.h"

namespace platform {

namespace {

struct TFakeClock {
    std::mutex Lock;
    bool Active = false;
    uint32_t Now = 0;
    std::function<void()> OnWait;
    // Keyed by the distance from the moment they were set, so a wrapping
    // tick count keeps them in order.
    std::multimap<uint64_t, std::pair<uint32_t, std::function<void()>>> Events;
    uint64_t Origin = 0;  // fake milliseconds since FakeClockStart, unwrapped
};

TFakeClock& Fake() {
    static TFakeClock fake;
    return fake;
}

void RunWaitHook() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(Fake().Lock);
        hook = Fake().OnWait;
    }
    if (hook) hook();
}

// The first event due at or before `until` (unwrapped), taken out of the list.
bool TakeDueEvent(uint64_t until, uint64_t& at, std::function<void()>& event) {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    auto& f = Fake();
    if (f.Events.empty() || f.Events.begin()->first > until) return false;
    at = f.Events.begin()->first;
    event = std::move(f.Events.begin()->second.second);
    f.Events.erase(f.Events.begin());
    return true;
}

void SetFakeTime(uint64_t unwrapped) {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    auto& f = Fake();
    if (unwrapped < f.Origin) return;
    f.Now += static_cast<uint32_t>(unwrapped - f.Origin);
    f.Origin = unwrapped;
}

uint64_t FakeUnwrapped() {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    return Fake().Origin;
}

}  // namespace

void FakeClockStart(uint32_t startTick) {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    auto& f = Fake();
    f.Active = true;
    f.Now = startTick;
    f.Origin = 0;
    f.Events.clear();
    f.OnWait = nullptr;
}

void FakeClockStop() {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    auto& f = Fake();
    f.Active = false;
    f.Events.clear();
    f.OnWait = nullptr;
}

bool FakeClockActive() {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    return Fake().Active;
}

void FakeClockAdvance(uint32_t ms) {
    const uint64_t until = FakeUnwrapped() + ms;
    uint64_t at;
    std::function<void()> event;
    while (TakeDueEvent(until, at, event)) {
        SetFakeTime(at);
        if (event) event();
    }
    SetFakeTime(until);
}

void FakeClockAt(uint32_t tick, std::function<void()> event) {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    auto& f = Fake();
    // Unsigned distance, so a tick past the wrap still lies ahead; one more
    // than half the range behind counts as due now.
    uint32_t distance = tick - f.Now;
    if (distance >= 0x80000000u) distance = 0;
    f.Events.emplace(f.Origin + distance, std::make_pair(tick, std::move(event)));
}

void FakeClockOnWait(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(Fake().Lock);
    Fake().OnWait = std::move(hook);
}

uint32_t GetTickCount() {
    {
        std::lock_guard<std::mutex> lock(Fake().Lock);
        if (Fake().Active) return Fake().Now;
    }
    return SystemTickCount();
}

namespace {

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

void SetWaitSliceHook(std::function<void()> hook, uint32_t sliceMs) {
    std::lock_guard<std::mutex> lock(Slices().Lock);
    Slices().Hook = std::move(hook);
    Slices().SliceMs = sliceMs > 0 ? sliceMs : 1;
}

void Sleep(uint32_t ms) {
    uint32_t sliceMs = 0;
    const std::function<void()> slice = SliceHook(sliceMs);
    if (!FakeClockActive()) {
        if (!slice) {
            SystemSleep(ms);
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
    RunWaitHook();
    for (uint32_t done = 0; done < ms;) {
        const uint32_t step = std::min(ms - done, sliceMs);
        FakeClockAdvance(step);
        done += step;
        if (done < ms) slice();
    }
}

bool ClockWait(uint32_t timeoutMs, const std::function<TWaitState(uint32_t)>& ready) {
    uint32_t sliceMs = 0;
    const std::function<void()> slice = SliceHook(sliceMs);
    if (!FakeClockActive()) {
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
    // Fake time: nothing really waits. Let the scripted device look, then
    // move time to its next answer, to the end of the slice or to the deadline.
    const uint64_t deadline = FakeUnwrapped() + timeoutMs;
    for (;;) {
        RunWaitHook();
        const TWaitState state = ready(0);
        if (state == TWaitState::Ready) return true;
        if (state == TWaitState::Failed) return false;
        const uint64_t until = std::min<uint64_t>(deadline, FakeUnwrapped() + sliceMs);
        uint64_t at;
        std::function<void()> event;
        if (!TakeDueEvent(until, at, event)) {
            SetFakeTime(until);
            if (until >= deadline) return false;
            slice();
            continue;
        }
        SetFakeTime(at);
        if (event) event();
        // As a real wait, a termination request (the event's signal) ends it.
        if (TerminationRequested() && ready(0) != TWaitState::Ready) return false;
    }
}

}  // namespace platform
