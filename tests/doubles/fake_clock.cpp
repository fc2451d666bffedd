// The fake clock, put in as the platform's clock source while it runs.
#include "doubles/fake_clock.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace platform {

namespace {

class TFakeClock : public TClockSource {
public:
    std::mutex Lock;
    bool Active = false;
    uint32_t Now = 0;
    std::function<void()> OnWait;
    // Keyed by the distance from the moment they were set, so a wrapping
    // tick count keeps them in order.
    std::multimap<uint64_t, std::pair<uint32_t, std::function<void()>>> Events;
    uint64_t Origin = 0;  // fake milliseconds since FakeClockStart, unwrapped

    uint32_t TickCount() override {
        std::lock_guard<std::mutex> lock(Lock);
        return Now;
    }
    void Sleep(uint32_t ms, uint32_t sliceMs, const std::function<void()>& slice) override;
    bool Wait(uint32_t timeoutMs, uint32_t sliceMs, const std::function<void()>& slice,
              const std::function<TWaitState(uint32_t)>& ready) override;

    void RunWaitHook() {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(Lock);
            hook = OnWait;
        }
        if (hook) hook();
    }

    // The first event due at or before `until` (unwrapped), taken out of the list.
    bool TakeDueEvent(uint64_t until, uint64_t& at, std::function<void()>& event) {
        std::lock_guard<std::mutex> lock(Lock);
        if (Events.empty() || Events.begin()->first > until) return false;
        at = Events.begin()->first;
        event = std::move(Events.begin()->second.second);
        Events.erase(Events.begin());
        return true;
    }

    void SetTime(uint64_t unwrapped) {
        std::lock_guard<std::mutex> lock(Lock);
        if (unwrapped < Origin) return;
        Now += static_cast<uint32_t>(unwrapped - Origin);
        Origin = unwrapped;
    }

    uint64_t Unwrapped() {
        std::lock_guard<std::mutex> lock(Lock);
        return Origin;
    }
};

TFakeClock& Fake() {
    static TFakeClock fake;
    return fake;
}

void TFakeClock::Sleep(uint32_t ms, uint32_t sliceMs, const std::function<void()>& slice) {
    RunWaitHook();
    for (uint32_t done = 0; done < ms;) {
        const uint32_t step = std::min(ms - done, sliceMs);
        FakeClockAdvance(step);
        done += step;
        if (done < ms) slice();
    }
}

// Nothing really waits: the scripted device looks, then time moves to its next
// answer, to the end of the slice or to the deadline.
bool TFakeClock::Wait(uint32_t timeoutMs, uint32_t sliceMs, const std::function<void()>& slice,
                      const std::function<TWaitState(uint32_t)>& ready) {
    const uint64_t deadline = Unwrapped() + timeoutMs;
    for (;;) {
        RunWaitHook();
        const TWaitState state = ready(0);
        if (state == TWaitState::Ready) return true;
        if (state == TWaitState::Failed) return false;
        const uint64_t until = std::min<uint64_t>(deadline, Unwrapped() + sliceMs);
        uint64_t at;
        std::function<void()> event;
        if (!TakeDueEvent(until, at, event)) {
            SetTime(until);
            if (until >= deadline) return false;
            slice();
            continue;
        }
        SetTime(at);
        if (event) event();
        // As a real wait, a termination request (the event's signal) ends it.
        if (platform::TerminationRequested() && ready(0) != TWaitState::Ready) return false;
    }
}

}  // namespace

void FakeClockStart(uint32_t startTick) {
    {
        std::lock_guard<std::mutex> lock(Fake().Lock);
        auto& f = Fake();
        f.Active = true;
        f.Now = startTick;
        f.Origin = 0;
        f.Events.clear();
        f.OnWait = nullptr;
    }
    SetClockSource(&Fake());
}

void FakeClockStop() {
    SetClockSource(nullptr);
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
    auto& f = Fake();
    const uint64_t until = f.Unwrapped() + ms;
    uint64_t at;
    std::function<void()> event;
    while (f.TakeDueEvent(until, at, event)) {
        f.SetTime(at);
        if (event) event();
    }
    f.SetTime(until);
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

}  // namespace platform
