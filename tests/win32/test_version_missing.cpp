// A program without a version resource (this test program carries none):
// LoadVersionInfo raises the operating-system error and SetAppStatus sets nothing.
#include <string>

#include "fixture.h"

namespace {

class MissingVersionResource : public FreshState {};

TEST_F(MissingVersionResource, RaisesTheLastWin32ErrorAndLeavesTheRecordEmpty) {
    unit_File::App = unit_File::TAppStatus{};
    try {
        unit_File::SetAppStatus({u"x"}, 800, 600);
        FAIL() << "no exception";
    } catch (const unit_File::EOSError& e) {
        EXPECT_NE(e.ErrorCode, 0u) << e.what();
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("System Error. Code: " + std::to_string(e.ErrorCode) + ".\n", 0), 0u) << message;
    }
    EXPECT_EQ(unit_File::App.Path, u"");
    EXPECT_EQ(unit_File::App.Name, u"");
    EXPECT_EQ(unit_File::App.Option, u"");
    EXPECT_EQ(unit_File::App.ScreenW, 0);
    EXPECT_EQ(unit_File::App.Version, u"");
}

}  // namespace
