// The code page in a locale whose character set has characters of two byte
// forms (BIG5-HKSCS): every file is saved again byte for byte. The locale is
// made for the test with localedef, as a fresh machine may not have it.
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>

#include "fixture.h"
#include "platform/codepage.h"

namespace {

class HongKongLocale : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        const std::string made = (dir / "locales").string();
        std::filesystem::create_directories(made);
        const std::string command = "localedef -i zh_HK -f BIG5-HKSCS " + made + "/zh_HK.BIG5-HKSCS 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1)
            << "cannot make the locale zh_HK.BIG5-HKSCS with localedef (package locales): " << command;
        old_ = std::setlocale(LC_ALL, nullptr);
        const char* path = std::getenv("LOCPATH");
        oldPath_ = path ? path : "";
        hadPath_ = path != nullptr;
        ::setenv("LOCPATH", made.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "zh_HK.BIG5-HKSCS"), nullptr) << "the locale made is not taken";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, old_.c_str());
        if (hadPath_) ::setenv("LOCPATH", oldPath_.c_str(), 1);
        else ::unsetenv("LOCPATH");
        FreshState::TearDown();
    }

private:
    std::string old_, oldPath_;
    bool hadPath_ = false;
};

TEST_F(HongKongLocale, EveryTwoByteSequenceIsSavedAgainAsItWas) {
    // Every lead and trail byte pair, each alone between commas, and all of
    // them run together (where neighbours may join).
    std::string apart, together;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            apart += pair + ",";
            if (trail >= 0x80) together += pair;
        }
    for (const std::string* bytes : {&apart, &together}) {
        const std::u16string text = platform::AnsiToText(*bytes);
        const std::string back = platform::TextToAnsi(text);
        ASSERT_EQ(back.size(), bytes->size());
        size_t changed = 0;
        for (size_t i = 0; i < back.size(); ++i) changed += back[i] != (*bytes)[i];
        EXPECT_EQ(back, *bytes) << changed << " bytes came back changed";
    }
    // The characters themselves are still read as characters.
    EXPECT_EQ(platform::AnsiToText("\xA4\xA4\xA4\xE5"), u"\u4E2D\u6587");
    EXPECT_EQ(platform::TextToAnsi(u"\u4E2D\u6587"), "\xA4\xA4\xA4\xE5");
}

TEST_F(HongKongLocale, AScheduleLoadedAndSavedKeepsItsBytes) {
    // Box-drawing characters, which BIG5-HKSCS has twice (A2 7E to A2 A7 and
    // again in the F9 row), in the type field, beside plain characters.
    std::string full;
    for (const char* type : {"\xA2\x7E", "\xA2\xA1\xA4\xA4", "\xA2\xA4\xA2\xA5", "\xF9\xF9", "PC"})
        full += std::string(type) + ",001,08,30,15,50\r\n";
    for (int line = 6; line <= 255; ++line) full += ",,,,,\r\n";
    PutFile("Hk.DOV", full);
    unit_File::ReadEvent(u"Hk");
    EXPECT_EQ(unit_File::Prg[4].PCType, u"\u2550") << "a character of one byte form is read as the character";
    unit_File::WriteEvent(u"Hk");
    EXPECT_EQ(FileBytes("Hk.DOV"), full);
}

}  // namespace
