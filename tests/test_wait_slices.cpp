// The slices of the waits: a pause and an input wait run the slice hook at
// most a slice apart and still end exactly when they would without it.
#include <gtest/gtest.h>

#include <vector>

#include "doubles/fake_clock.h"
#include "platform/clock.h"

namespace {

class WaitSlices : public ::testing::Test {
protected:
    void SetUp() override { platform::FakeClockStart(Start); }
    void TearDown() override {
        platform::SetWaitSliceHook(nullptr);
        platform::FakeClockStop();
    }
    // Slice hook calls, as fake ticks since the start.
    void RecordSlices(uint32_t sliceMs) {
        platform::SetWaitSliceHook([this] { Calls.push_back(platform::GetTickCount() - Start); }, sliceMs);
    }
    // Every gap between the start, the calls and the end is at most sliceMs.
    void ExpectGapsAtMost(uint32_t sliceMs, uint32_t endMs) {
        uint32_t last = 0;
        for (uint32_t at : Calls) {
            EXPECT_LE(at - last, sliceMs) << "call at " << at;
            last = at;
        }
        EXPECT_LE(endMs - last, sliceMs);
        EXPECT_LT(last, endMs) << "the hook ran when the wait was already over";
    }
    // Near the wrap of the tick count, so a slice across it is tested too.
    static constexpr uint32_t Start = 0xFFFFFF00u;
    std::vector<uint32_t> Calls;
};

TEST_F(WaitSlices, PausesAreSlicedAndKeepTheirLength) {
    const struct {
        const char* Name;
        uint32_t PauseMs, SliceMs;
    } rows[] = {
        {"broadcast pause", 1000, 50}, {"pause after a reply", 100, 50}, {"pause shorter than a slice", 30, 50},
        {"pause not a multiple of the slice", 520, 50},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Calls.clear();
        platform::FakeClockStart(Start);
        RecordSlices(r.SliceMs);
        platform::Sleep(r.PauseMs);
        EXPECT_EQ(platform::GetTickCount() - Start, r.PauseMs);
        ExpectGapsAtMost(r.SliceMs, r.PauseMs);
    }
}

TEST_F(WaitSlices, InputWaitsAreSlicedAndEndAtTheDeadlineOrTheInput) {
    const struct {
        const char* Name;
        uint32_t TimeoutMs;
        int InputAtMs;  // -1: none comes
        bool Ready;
        uint32_t EndMs;
    } rows[] = {
        {"nothing comes: the whole reply wait", 3000, -1, false, 3000},
        {"input comes between two slices", 3000, 1234, true, 1234},
        {"input comes at a slice's end", 3000, 100, true, 100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        Calls.clear();
        platform::FakeClockStart(Start);
        RecordSlices(50);
        bool input = false;
        if (r.InputAtMs >= 0) platform::FakeClockAt(Start + r.InputAtMs, [&input] { input = true; });
        const bool ready = platform::ClockWait(r.TimeoutMs, [&input](uint32_t) {
            return input ? platform::TWaitState::Ready : platform::TWaitState::NotYet;
        });
        EXPECT_EQ(ready, r.Ready);
        EXPECT_EQ(platform::GetTickCount() - Start, r.EndMs);
        ExpectGapsAtMost(50, r.EndMs);
    }
}

TEST_F(WaitSlices, WithoutAHookNothingIsSliced) {
    int looks = 0;
    platform::FakeClockOnWait([&looks] { ++looks; });
    platform::Sleep(1000);
    EXPECT_FALSE(platform::ClockWait(3000, [](uint32_t) { return platform::TWaitState::NotYet; }));
    EXPECT_EQ(platform::GetTickCount() - Start, 4000u);
    EXPECT_EQ(looks, 2) << "one look at the start of each wait";
    // A hook removed again leaves the waits whole.
    RecordSlices(50);
    platform::SetWaitSliceHook(nullptr);
    platform::Sleep(1000);
    EXPECT_TRUE(Calls.empty());
}

}  // namespace
