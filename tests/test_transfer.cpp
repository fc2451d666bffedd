// The transfer where no device is on the line: "Not Comm" and the style button.
// Runs on every OS; the transfers over a line are in test_transfer_posix.cpp and,
// on Windows, over a COM pair in win32/test_comm_win32.cpp.
#include "platform/clock.h"
#include "transfer_fixture.h"

namespace {

using TransferWithoutDevice = TransferFixture;

TEST_F(TransferWithoutDevice, NotCommOnlyLogs) {
    view.Port = u"Not Comm";
    struct TCase {
        const char* Name;
        const char16_t* Style;
        unit_Transfer::TTransferResult Result;
        size_t LogLines;
        uint32_t Takes;
        size_t Messages;
    } cases[] = {
        {"broadcast: the full 15 s, every frame logged, no message", u"All", unit_Transfer::TTransferResult::Sent, 16,
         15000, 0},
        {"addressed: the first reply wait ends in Send Error", u"One", unit_Transfer::TTransferResult::SendError, 2,
         3001, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(dir / "SendLog.Dat");
        view.Messages.clear();
        view.CommPanelShown = true;
        view.SetupEnabled = false;
        view.Style = c.Style;
        const uint32_t start = platform::GetTickCount();
        EXPECT_EQ(unit_Transfer::btn_SendClick(view), c.Result);
        EXPECT_EQ(SendLogLines().size(), c.LogLines);
        EXPECT_EQ(platform::GetTickCount() - start, c.Takes);
        EXPECT_EQ(view.Messages.size(), c.Messages);
        ExpectClosingStepsRan(c.Name);
    }
}

TEST_F(TransferWithoutDevice, TheStyleButtonSwitchesAndResetsTheStation) {
    unit_Transfer::btn_SendStyleClick(view);
    EXPECT_EQ(view.Style, u"One");
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(view.Digits[slot], u"0") << slot;
        EXPECT_TRUE(view.DigitEnabled[slot]) << slot;
    }
    view.SetStation(u"12AB");
    unit_Transfer::btn_SendStyleClick(view);
    EXPECT_EQ(view.Style, u"All");
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(view.Digits[slot], u"F") << slot;
        EXPECT_FALSE(view.DigitEnabled[slot]) << slot;
    }
}

}  // namespace
