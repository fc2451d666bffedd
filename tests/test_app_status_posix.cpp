// The application status record: program directory and name from the running
// executable, the first argument, the screen size, and the version strings read
// through the version layer as the version resource would be.
#include "doubles/version_table.h"
#include "fixture.h"
#include "platform/files.h"

namespace {

// Checks how the global `unit_File::App` record gets filled. `SetAppStatus` takes the arguments
// and screen size, the path and name are cut from the running executable's path, and the version
// strings come from the version table in force. Some tests install a table with `SetVersionTable`
// and then load from it, so `App` and the table are state shared between steps, and loops reset
// `App` before each case.
class AppStatus : public FreshState {};

TEST_F(AppStatus, FilledFromTheRunningExecutable) {
    unit_File::SetAppStatus({u"first", u"second"}, 1920, 1080);
    const std::u16string exe = platform::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    // The `+ 1` keeps the trailing slash, which `App.Path` must include.
    EXPECT_EQ(unit_File::App.Path, exe.substr(0, exe.rfind(u'/') + 1));
    // This is the test binary's own file name, so renaming the build target breaks the
    // expectation.
    EXPECT_EQ(unit_File::App.Name, u"test_app_status_posix");
    EXPECT_EQ(unit_File::App.Option, u"first");
    EXPECT_EQ(unit_File::App.ScreenW, 1920);
    EXPECT_EQ(unit_File::App.ScreenH, 1080);
    EXPECT_EQ(unit_File::App.Version, u"1.0.0.0");
    EXPECT_EQ(unit_File::App.Copyright, u"Copyright (C) 2026 DOV II developers");
}

TEST_F(AppStatus, NoArgumentLeavesOptionEmpty) {
    unit_File::SetAppStatus({}, 0, 0);
    EXPECT_EQ(unit_File::App.Option, u"");
    EXPECT_EQ(unit_File::App.ScreenW, 0);
}

// The name is what follows the last slash, cut at its first dot: `/opt/dov/a.b.exe` gives
// `a.b.exe`, then `a`. A dot in a directory, as in `/opt/my.dir/dov`, must not count, and a
// leading dot leaves an empty name.
TEST(AppPathAndName, CutAtTheLastDelimiterAndTheFirstDot) {
    struct {
        std::u16string exe, path, name;
    } cases[] = {
        {u"/opt/dov/VAZ_EZ", u"/opt/dov/", u"VAZ_EZ"},
        {u"/opt/dov/a.b.exe", u"/opt/dov/", u"a"},
        {u"/opt/my.dir/dov", u"/opt/my.dir/", u"dov"},
        {u"/dov", u"/", u"dov"},
        {u"/opt/dov/.hidden", u"/opt/dov/", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unit_File::ExtractAppPath(c.exe), c.path) << unit_File::TextToUtf8(c.exe);
        EXPECT_EQ(unit_File::ExtractAppName(c.exe), c.name) << unit_File::TextToUtf8(c.exe);
    }
}

TEST_F(AppStatus, VersionTablesOfOtherShapes) {
    using Table = platform::TVersionTable;
    // The first pair, 0x0407 and 0x04B0, forms the key `040704B0`. The string listed first belongs
    // to the second pair, so picking by string order would yield 9.9.9.9.
    const Table german{true,
                       {{0x0407, 0x04B0}, {0x0409, 0x04E4}},
                       {{u"\\StringFileInfo\\040904E4\\FileVersion", u"9.9.9.9"},
                        {u"\\StringFileInfo\\040704B0\\FileVersion", u"2.1.0.0"},
                        {u"\\StringFileInfo\\040704B0\\LegalCopyright", u"(C) Beispiel"}}};
    const Table noCopyright{true, {{0x0409, 0x04E4}}, {{u"\\StringFileInfo\\040904E4\\FileVersion", u"1.0.0.0"}}};
    const Table noStrings{true, {{0x0409, 0x04E4}}, {}};
    const Table lowerCaseKey{true, {{0x0409, 0x04E4}}, {{u"\\stringfileinfo\\040904e4\\fileversion", u"3.0"}}};
    struct {
        const char* what;
        const Table* table;
        std::u16string version, copyright;
    } cases[] = {
        {"the first translation picks the string table", &german, u"2.1.0.0", u"(C) Beispiel"},
        {"no LegalCopyright still yields the version", &noCopyright, u"1.0.0.0", u""},
        {"no strings leave both empty", &noStrings, u"", u""},
        {"sub-block paths ignore letter case", &lowerCaseKey, u"3.0", u""},
    };
    for (const auto& c : cases) {
        unit_File::App = unit_File::TAppStatus{};
        platform::SetVersionTable(c.table);
        unit_File::LoadVersionInfo();
        EXPECT_EQ(unit_File::App.Version, c.version) << c.what;
        EXPECT_EQ(unit_File::App.Copyright, c.copyright) << c.what;
    }
}

TEST_F(AppStatus, MissingVersionInformationRaisesTheOSErrorAndSetsNothing) {
    const platform::TVersionTable noTranslation{true, {}, {{u"\\StringFileInfo\\040904E4\\FileVersion", u"1.0.0.0"}}};
    const platform::TVersionTable absent{false, {}, {}};
    // A table lacking translations must fail exactly like an absent one, even though it holds a
    // version string.
    for (const auto* table : {&noTranslation, &absent}) {
        unit_File::App = unit_File::TAppStatus{};
        platform::SetVersionTable(table);
        try {
            unit_File::SetAppStatus({u"x"}, 800, 600);
            ADD_FAILURE() << "no exception";
        } catch (const unit_File::EOSError& e) {
            EXPECT_EQ(e.ErrorCode, 1813u);
            EXPECT_STREQ(e.what(),
                         "System Error. Code: 1813.\nThe specified resource type cannot be found in the image file.");
        }
        // Valid arguments were passed, so empty fields show that a failed version read leaves no
        // partly filled record.
        EXPECT_EQ(unit_File::App.Path, u"");
        EXPECT_EQ(unit_File::App.Name, u"");
        EXPECT_EQ(unit_File::App.Option, u"");
        EXPECT_EQ(unit_File::App.ScreenW, 0);
        EXPECT_EQ(unit_File::App.Version, u"");
    }
}

}  // namespace
