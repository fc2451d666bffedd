// The File panel's list on a file system that tells letter case apart: "*.DOV"
// leaves "lower.dov" out.
#include "window_fixture.h"

TEST(ScheduleFileListing, ExtensionInOtherLettersIsNoSchedule) {
    const std::vector<std::u16string> expected = {u"Alpha.DOV"};
    EXPECT_EQ(ScheduleListingOf({"Alpha.DOV", "lower.dov", "Mixed.Dov"}), expected);
}
