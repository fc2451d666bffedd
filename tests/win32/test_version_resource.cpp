// The version resource and the manifest as the Windows executables carry them,
// read back from this test program, which is linked with the same resources.
#include <string>

#include "fixture.h"

// After the units: windows.h defines some of their constants' names as macros.
#include <windows.h>

namespace {

// The fixture tests run the units' own readers, LoadVersionInfo and SetAppStatus, and compare the
// fields of unit_File::App that both fill. The two plain tests ask the Windows API directly for
// the fixed version block and the manifest, so a wrong resource can be told from a wrong reader.
// All of them read the running executable, so its resources and its file name are part of the
// expected values.
class VersionResource : public FreshState {};

TEST_F(VersionResource, GivesFileVersionAndCopyrightOfTheUsEnglishTable) {
    unit_File::LoadVersionInfo();
    EXPECT_EQ(unit_File::TextToUtf8(unit_File::App.Version), "1.0.0.0");
    EXPECT_EQ(unit_File::TextToUtf8(unit_File::App.Copyright), "Copyright (C) 2026 DOV II developers");
}

// No LoadVersionInfo call is made here, yet the version is expected afterwards. The expected name
// is this executable's file name without its extension, so renaming the test program breaks the
// test.
TEST_F(VersionResource, SetAppStatusTakesPathAndNameFromTheModule) {
    unit_File::SetAppStatus({u"first", u"second"}, 1920, 1080);
    const std::string path = unit_File::TextToUtf8(unit_File::App.Path);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '\\') << path;
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
    EXPECT_EQ(unit_File::TextToUtf8(unit_File::App.Name), "test_version_resource");
    EXPECT_EQ(unit_File::TextToUtf8(unit_File::App.Option), "first");
    EXPECT_EQ(unit_File::TextToUtf8(unit_File::App.Version), "1.0.0.0");
}

TEST(VersionResourceFixedPart, CarriesVersionOneZeroZeroZero) {
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
    ASSERT_GT(size, 0u);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(exe, 0, size, data.data()));
    void* fixed = nullptr;
    UINT fixedLength = 0;
    // The root block is returned as a pointer into data, so data has to outlive info.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", &fixed, &fixedLength));
    ASSERT_EQ(fixedLength, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    // The high word is the major number and the low word the minor: 0x00010000 is 1.0, and the
    // zero below completes 1.0.0.0.
    EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwFileVersionLS, 0x00000000u);
}

// The manifest: resource type 24, identifier 1, with every setting the program declares.
TEST(Manifest, DeclaresDpiControlsLevelAndSupportedSystems) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest resource 24/1";
    const HGLOBAL loaded = LoadResource(nullptr, found);
    ASSERT_NE(loaded, nullptr);
    // Resource data has no terminating zero, so the length must come from SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
    const char* const settings[] = {
        ">true/pm</dpiAware>",
        ">PerMonitorV2</dpiAwareness>",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"",
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
    };
    for (const char* setting : settings) EXPECT_NE(text.find(setting), std::string::npos) << "missing " << setting;
}

}  // namespace
