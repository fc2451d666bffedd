// The transfer's fixture: fresh units, the line defaults, a fake clock whose
// tick count wraps during every transfer, and a front end that records.
#pragma once

#include "doubles/fake_clock.h"
#include "fixture.h"
#include "platform/serial.h"
#include "transfer_view.h"

class TransferFixture : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        unit_COMM::CommSetLineDefaults();
        platform::FakeClockStart(Start);
    }

    // The closing steps ran: port closed, Comm panel hidden, setup enabled, progress 0, style enabled.
    void ExpectClosingStepsRan(const std::string& what) {
        EXPECT_FALSE(unit_COMM::CommFlag) << what;
        EXPECT_TRUE(unit_COMM::CommHandle == 0 || unit_COMM::CommHandle == platform::InvalidSerialHandle)
            << what << ": " << unit_COMM::CommHandle;
        EXPECT_FALSE(view.CommPanelShown) << what;
        EXPECT_TRUE(view.SetupEnabled) << what;
        EXPECT_EQ(view.Progress, 0) << what;
        EXPECT_TRUE(view.StyleEnabled) << what;
        EXPECT_TRUE(unit_Transfer::SendStop) << what;
        EXPECT_FALSE(unit_Transfer::SendRunning) << what;
    }

    const uint32_t Start = 0xFFFFFFFFu - 7000;
    TRecordingView view;
};
