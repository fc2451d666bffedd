// LoadVersionInfo follows the first translation of the resource: this test
// program carries a 0407/04B0 resource without LegalCopyright (version_other.rc).
#include "fixture.h"

namespace {

class OtherVersionResource : public FreshState {};

TEST_F(OtherVersionResource, ReadsTheStringTableOfTheFirstTranslation) {
    App.Copyright = u"kept";
    LoadVersionInfo();
    EXPECT_EQ(TextToUtf8(App.Version), "2.0.0.7");
    // No LegalCopyright under 040704B0: no failure, the field keeps its value.
    EXPECT_EQ(TextToUtf8(App.Copyright), "kept");
}

}  // namespace
