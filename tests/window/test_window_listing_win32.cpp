// The File panel's list on Windows, whose file systems ignore letter case:
// "*.DOV" takes "lower.dov" and "Mixed.Dov" too, sorted with the rest.
#include "window_fixture.h"

TEST(ScheduleFileListing, ExtensionInAnyLettersIsASchedule) {
    const std::vector<std::u16string> expected = {u"Alpha.DOV", u"lower.dov", u"Mixed.Dov"};
    EXPECT_EQ(ScheduleListingOf({"Alpha.DOV", "lower.dov", "Mixed.Dov"}), expected);
}
