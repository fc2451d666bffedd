// Faults the fuzz targets found, one row each, kept as ordinary tests: the
// input as the fuzzer wrote it and the property it broke.
#include <clocale>

#include "fixture.h"

namespace {

using namespace std::string_literals;

struct TSaveAgainCase {
    const char* name;
    std::string line;  // the first line of a schedule file, without its line end
};

// Loading a schedule file and saving it again must give back the bytes of each
// line that has all six fields.
const TSaveAgainCase SaveAgainCases[] = {
    // fuzz_read_event: the low half of U+F3CF3 (DCF3) was taken for the kept
    // byte F3, so the character became "?" and a stray byte.
    {"character beyond U+FFFF whose low half lies in the kept-byte range",
     "P\0C\0,00,,,\x80L\xB3\xB3\xB3\xB3\xF3\xB3\xB3\xB3\xB3\xB3,,\r\xFE\xFF\xFF\xFF"s},
    {"U+1F480 (D83D DC80) in a field", "PC,001,08,30,15,\xF0\x9F\x92\x80"},
    {"kept byte right after a character beyond U+FFFF", "SPC,001,\xF0\x9F\x92\x80\xF3,,,"},
};

void PrintTo(const TSaveAgainCase& c, std::ostream* os) { *os << c.name; }

// In a UTF-8 locale, where decoding meets sequences of every length.
class SaveAgain : public FreshState, public ::testing::WithParamInterface<TSaveAgainCase> {
protected:
    void SetUp() override {
        FreshState::SetUp();
        oldLocale = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "the locale C.UTF-8 is missing";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, oldLocale.c_str());
        FreshState::TearDown();
    }
    std::string oldLocale;
};

TEST_P(SaveAgain, GivesBackTheBytesOfTheLine) {
    const TSaveAgainCase& c = GetParam();
    PutFile("In.DOV", c.line + "\r\n");
    unit_File::ReadEvent(u"In");
    unit_File::WriteEvent(u"Out");
    const std::string saved = FileBytes("Out.DOV");
    EXPECT_EQ(saved.substr(0, saved.find('\n') + 1), c.line + "\r\n") << c.name;
}

INSTANTIATE_TEST_SUITE_P(FuzzFound, SaveAgain, ::testing::ValuesIn(SaveAgainCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
