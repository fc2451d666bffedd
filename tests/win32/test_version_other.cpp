// LoadVersionInfo follows the first translation of the resource: this test
// program carries a 0407/04B0 resource without LegalCopyright (version_other.rc).
#include "fixture.h"

namespace {

class OtherVersionResource : public FreshState {};

TEST_F(OtherVersionResource, ReadsTheStringTableOfTheFirstTranslation) {
    unit_File::App.Copyright = u"kept";
    unit_File::LoadVersionInfo();
    EXPECT_EQ(unit_File::TextToUtf8(unit_File::App.Version), "2.0.0.7");
    // No LegalCopyright under 040704B0: no failure, the field keeps its value.
    EXPECT_EQ(unit_File::TextToUtf8(unit_File::App.Copyright), "kept");
}

}  // namespace
