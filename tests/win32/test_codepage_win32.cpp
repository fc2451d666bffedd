// The ANSI code page on Windows is CP_ACP, whatever the C library's locale.
// The wine harness runs with code page 1252, as a Western European Windows.
#include <string>

#include "fixture.h"
#include "platform/codepage.h"

#include <windows.h>

namespace {

TEST(CodePageWin32, Windows1252BothWays) {
    ASSERT_EQ(GetACP(), 1252u) << "these cases are written for code page 1252";
    const struct {
        const char* what;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"umlauts", "Gr\xFC\xDF" "e", u"Gr\u00FC\u00DFe"},
        {"the euro sign", "\x80", u"\u20AC"},
        {"ASCII", "PC,001,08,30,00,00", u"PC,001,08,30,00,00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::AnsiToText(c.bytes), c.text) << c.what;
        EXPECT_EQ(platform::TextToAnsi(c.text), c.bytes) << c.what;
    }
}

TEST(CodePageWin32, WhatTheCodePageLacksIsAQuestionMarkNeverALookAlike) {
    // Best-fit mapping would write "a" for U+0101 and "A" for U+0100.
    EXPECT_EQ(platform::TextToAnsi(u"\u0101\u0100x"), "??x");
    EXPECT_EQ(platform::TextToAnsi(u"\u65E5\u672C"), "??");
    EXPECT_EQ(platform::TextToAnsi(std::u16string(1, char16_t(0xD800))), "?");
}

TEST(CodePageWin32, EveryByteComesBackUnchanged) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(platform::TextToAnsi(platform::AnsiToText(all)), all);
    // A kept byte between ordinary characters.
    EXPECT_EQ(platform::TextToAnsi(u"a" + std::u16string(1, char16_t(0xDC81)) + u"\u00FC"), "a\x81\xFC");
    // U+1F480 is D83D DC80: its low half is no kept byte 80. Code page 1252
    // lacks the character: one "?" (Windows) or one per half (wine).
    const std::string beyond = platform::TextToAnsi(u"x\U0001F480y");
    EXPECT_TRUE(beyond == "x?y" || beyond == "x??y") << beyond;
}

}  // namespace
