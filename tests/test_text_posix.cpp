// The code page where it follows the C library's locale (POSIX; on Windows it is
// the ANSI code page, tests/win32/test_codepage_win32), and the OS error
// exceptions with the texts of this system's error table.
#include <clocale>

#include "fixture.h"
#include "platform/codepage.h"
#include "platform/errors.h"

namespace {

// Runs the body under another locale and puts the old one back.
template <class F>
void WithLocale(const char* name, F body) {
    const std::string old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << "locale " << name << " is missing";
    body();
    std::setlocale(LC_ALL, old.c_str());
}

TEST(CodePage, KeepsEveryByteInAsciiAndUtf8Locales) {
    std::string allBytes;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    for (const char* name : {"C", "C.UTF-8"}) {
        WithLocale(name, [&] {
            EXPECT_EQ(platform::TextToAnsi(platform::AnsiToText(allBytes)), allBytes) << "locale " << name;
            EXPECT_EQ(platform::AnsiToText("PC,001"), u"PC,001") << "locale " << name;
        });
    }
}

TEST(CodePage, DecodesTheLocaleCharacterSet) {
    WithLocale("C.UTF-8", [] {
        EXPECT_EQ(platform::AnsiToText("Gr\xC3\xBC\xC3\x9F" "e"), u"Gr\u00FC\u00DFe");
        EXPECT_EQ(platform::AnsiToText("a\xFF" "b"), u"a\xDCFF" u"b");
        EXPECT_EQ(platform::TextToAnsi(u"\u00FC"), "\xC3\xBC");
    });
    WithLocale("C", [] {
        // ASCII holds no umlaut: written as "?", an undecodable byte as itself.
        EXPECT_EQ(platform::TextToAnsi(u"\u00FCx"), "?x");
        EXPECT_EQ(platform::AnsiToText("\xFC"), std::u16string(1, char16_t(0xDCFC)));
    });
}

TEST(RaiseLastOSError, CarriesTheCodeAndTheSystemText) {
    platform::SetLastError(0);
    try {
        unit_File::RaiseLastOSError();
        FAIL() << "no exception";
    } catch (const unit_File::EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 0u);
        EXPECT_STREQ(e.what(), "A call to an OS function failed");
    }
    platform::SetLastError(1813);
    try {
        unit_File::RaiseLastOSError();
        FAIL() << "no exception";
    } catch (const unit_File::EOSError& e) {
        EXPECT_EQ(e.ErrorCode, 1813u);
        EXPECT_STREQ(e.what(), "System Error. Code: 1813.\nThe specified resource type cannot be found in the image file.");
    }
}

}  // namespace
