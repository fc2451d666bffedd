// The text helpers: strict integer conversion, zero-padded numbers, UTF-8 and
// and the lossless treatment of undecodable bytes (the code page in the C
// library's locales and the OS error texts: test_text_posix).
#include "fixture.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/errors.h"

namespace {

// One row of the conversion table: a text, whether it must be accepted, and the number it must
// then give. In refused rows the number is a filler that is never compared.
struct TStrToIntCase {
    const char* what;
    std::u16string text;
    bool valid;
    int32_t value;
};

const TStrToIntCase StrToIntCases[] = {
    {"plain digits", u"12", true, 12},
    {"leading zeros", u"007", true, 7},
    {"plus sign", u"+5", true, 5},
    {"minus sign", u"-15", true, -15},
    {"largest value", u"2147483647", true, 2147483647},
    {"smallest value", u"-2147483648", true, INT32_MIN},
    {"hexadecimal", u"$1F", true, 31},
    {"hexadecimal lower case", u"$ab", true, 0xAB},
    {"hexadecimal all bits", u"$FFFFFFFF", true, -1},
    {"hexadecimal with sign", u"-$10", true, -16},
    {"empty", u"", false, 0},
    {"sign alone", u"-", false, 0},
    {"dollar alone", u"$", false, 0},
    {"leading blank", u" 1", false, 0},
    {"trailing blank", u"1 ", false, 0},
    {"letter after digits", u"1x", false, 0},
    {"decimal overflow", u"2147483648", false, 0},
    {"hexadecimal overflow", u"$100000000", false, 0},
    {"C hexadecimal prefix", u"0x10", false, 0},
    {"fullwidth digit", u"\uFF11", false, 0},
    {"decimal point", u"1.5", false, 0},
    {"undecodable byte", u"1\xDCB1", false, 0},
};

TEST(StrToInt, AcceptsOnlyStrictIntegers) {
    for (const auto& c : StrToIntCases) {
        int32_t value = 0;
        const bool valid = unit_File::TryStrToInt(c.text, value);
        EXPECT_EQ(valid, c.valid) << c.what << ": '" << unit_File::TextToUtf8(c.text) << "'";
        // Both flags are checked because StrToInt throws on a refused text: a row wrongly refused
        // would otherwise end the test here and leave the rows after it untried.
        if (c.valid && valid) {
            EXPECT_EQ(value, c.value) << c.what;
            EXPECT_EQ(unit_File::StrToInt(c.text), c.value) << c.what;
        }
        if (!c.valid) {
            EXPECT_THROW(unit_File::StrToInt(c.text), unit_File::EConvertError) << c.what;
        }
    }
}

TEST(StrToInt, ErrorNamesTheText) {
    try {
        unit_File::StrToInt(u"1x");
        FAIL() << "no exception";
    } catch (const unit_File::EConvertError& e) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(e.what(), "'1x' is not a valid integer value");
    }
}

// The digit count is a minimum, so 1000 with 3 digits stays whole, and the sign is not counted in
// it: -7 with 3 gives -007. INT32_MIN is included because its magnitude does not fit an int32_t,
// so plain negation would overflow.
TEST(FormatNum, PadsToThePattern) {
    const struct {
        int32_t value;
        int digits;
        std::u16string expected;
    } cases[] = {{7, 3, u"007"}, {12, 3, u"012"}, {255, 3, u"255"}, {1000, 3, u"1000"}, {0, 2, u"00"},
                 {5, 2, u"05"},  {0, 1, u"0"},    {-7, 3, u"-007"}, {INT32_MIN, 1, u"-2147483648"}};
    for (const auto& c : cases)
        EXPECT_EQ(unit_File::FormatNum(c.value, c.digits), c.expected) << c.value << " with " << c.digits << " digits";
}

// Unlike FormatNum, the digit count here is exact and higher digits are cut off: 0x1FF in 2 digits
// gives FF, and 0 digits give an empty text.
TEST(HexText, GivesTheLowDigitsInUpperCase) {
    const struct {
        uint32_t value;
        int digits;
        const char* expected;
    } cases[] = {{0x1C, 2, "1C"}, {0x0, 2, "00"}, {0x12AB, 4, "12AB"}, {0x1FF, 2, "FF"},
                 {0xFFFFFFFFu, 8, "FFFFFFFF"}, {0x0409, 4, "0409"}, {0xABC, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(unit_File::HexText(c.value, c.digits), c.expected) << c.value << " in " << c.digits;
    // Setting bit 0x20 folds upper case to lower, so 'A' (0x41) becomes 0x61 and gives 10, the
    // same as 'a'.
    for (const char16_t c : std::u16string(u"0123456789abcdefABCDEF"))
        EXPECT_EQ(unit_File::HexDigitValue(c), c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10) << char(c);
    // Mostly the direct neighbours of the valid ranges, such as '/' before '0', ':' after '9' and
    // '@' before 'A', where a bound off by one would show; the last is a digit outside ASCII.
    for (const char16_t c : std::u16string(u"gG/:@`x ٠")) EXPECT_EQ(unit_File::HexDigitValue(c), -1) << int(c);
}

TEST(WithFullStop, EndsASentenceWithOneFullStop) {
    const struct {
        std::u16string text, expected;
    } cases[] = {
        {u"No such file or directory", u"No such file or directory."},
        {u"Invalid function.", u"Invalid function."},      // the system's text ends in one already
        {u"Is it there?", u"Is it there?"},                 {u"Stop!", u"Stop!"},
        {u"(a null character)", u"(a null character)."},   {u"the name 'a'", u"the name 'a'."},
        {u"Send Error", u"Send Error."},                    {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unit_File::TextToUtf8(unit_File::WithFullStop(c.text)), unit_File::TextToUtf8(c.expected))
            << unit_File::TextToUtf8(c.text);
}

TEST(Utf8, RoundTripsTextAndUndecodableBytes) {
    // The literal is split before "e" because a hex escape would take that letter as a further
    // digit. The later samples are malformed UTF-8: bytes that start nothing, a cut character, an
    // encoded surrogate and an overlong form.
    const std::string samples[] = {"plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xF0\x9F\x98\x80", "\xFF\xFE", "a\xC3", "\xED\xA0\x80",
                                   "\xC0\xAF"};
    for (const auto& s : samples)
        EXPECT_EQ(unit_File::TextToUtf8(unit_File::Utf8ToText(s)), s) << "bytes of length " << s.size();
    // An undecodable byte becomes 0xDC00 plus its value, which lets TextToUtf8 give the same byte
    // back.
    EXPECT_EQ(unit_File::Utf8ToText("\xFF"), std::u16string(1, char16_t(0xDCFF)));
    EXPECT_EQ(unit_File::Utf8ToText("\xC3\xBC"), u"\u00FC");
    // A lone surrogate that stands for no byte is shown, not dropped.
    EXPECT_EQ(unit_File::TextToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// The console's stream buffer writes what it holds up to the last whole UTF-8
// character and keeps the rest for the next write: a character split between
// two writes (a long line in pieces) must not reach the console as two halves.
TEST(Utf8, IncompleteTailIsTheStartOfACharacterNotYetWhole) {
    const struct {
        const char* What;
        std::string Text;
        // How many bytes at the end must be held back: E6 announces three bytes, so with only E6
        // 9D present the tail is 2. Bytes that no later byte could complete count 0, or they would
        // be kept for nothing.
        size_t Tail;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "Plan.DOV\n", 0},
        {"a whole two-byte character", "Gr\xC3\xBC", 0},
        {"the lead byte of two", "Gr\xC3", 1},
        {"a whole three-byte character", "\xE6\x9D\xB1", 0},
        {"two of three bytes", "x\xE6\x9D", 2},
        {"one of three bytes", "x\xE6", 1},
        {"three of four bytes", "\xF0\x9F\x98", 3},
        {"a whole four-byte character", "\xF0\x9F\x98\x80", 0},
        {"a stray continuation byte", "a\x80", 0},
        {"a kept byte that starts nothing", "a\xFF", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IncompleteUtf8Tail(c.Text), c.Tail) << c.What;
}

}  // namespace
