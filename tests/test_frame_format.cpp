// The schedule frame: header, station address, entry words, BCC and ETX, as
// CommSendBytes hands them to the port, and the frame check dov log uses.
#include "fixture.h"

namespace {

// Spaces may stand anywhere between pairs, so the expected frames can be written in readable
// groups. A lone last digit is dropped, because the loop needs two characters to form a byte.
std::vector<uint8_t> HexBytes(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// Each zero brings its own leading space, so the result can be appended directly to a hex string
// and followed by " 0C 03".
std::string Zeros(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += " 00";
    return s;
}

// Both sides of a comparison go through this, so a mismatch prints as two readable lines. The log
// format itself is pinned separately, by EmptyBroadcastFrameLineAsLogged.
std::string Hex(const std::vector<uint8_t>& bytes) {
    return unit_File::TextToUtf8(unit_File::SendLogFrameLine(bytes.data(), bytes.size()));
}

// The second member stays empty because the encoded word takes nothing from it: only the type and
// the four time fields count.
void SetEntry(int n, const char16_t* type, const char16_t* hh, const char16_t* mm, const char16_t* ss,
              const char16_t* ms) {
    unit_File::Prg[n] = unit_File::TProgram{type, u"", hh, mm, ss, ms};
}

class FrameFormat : public FreshState {};

// A frame is 9 header bytes, 17 entry words of 4 bytes, the BCC and the ETX: 9 + 68 + 2 = 79.
// Station and words go out low byte first, so station 12AB appears as AB 12 and the word 11D326D2
// as D2 26 D3 11.
TEST_F(FrameFormat, WholeFramesOfTheExamples) {
    struct {
        const char* what;
        int block;
        std::u16string station;
        std::string expected;
    } cases[] = {
        {"block 0 of an empty table, broadcast", 0, u"FFFF", "02 FF FF 00 00 45 46 00 0F" + Zeros(68) + " 0C 03"},
        {"block 14 of an empty table, station 0000", 14, u"0000", "02 00 00 00 00 45 46 0E 0F" + Zeros(68) + " 02 03"},
        {"block 1 with PC, SPC and CO, station 12AB", 1, u"12AB",
         "02 AB 12 00 00 45 46 01 0F D2 26 D3 11 00 00 00 20 F6 5B 26 35" + Zeros(56) + " 1C 03"},
    };
    // Block n carries entries 17n + 1 to 17n + 17, so entries 18 to 20 are the first three words
    // of block 1. Blocks 0 and 14 still see an empty table.
    SetEntry(18, u"PC", u"08", u"30", u"15", u"25");
    SetEntry(19, u"SPC", u"", u"", u"", u"");
    SetEntry(20, u"CO", u"23", u"59", u"59", u"99");
    for (const auto& c : cases) {
        const auto bytes =
            unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(c.block, unit_Transfer::StationFromText(c.station)));
        EXPECT_EQ(Hex(bytes), Hex(HexBytes(c.expected))) << c.what;
        EXPECT_EQ(bytes.size(), 79u) << c.what;
    }
}

// The line is one space, then two digits and a comma for each byte: 1 + 79 * 3 = 238 characters.
// The first 28 characters are that space and the 9 header bytes, the last 6 the BCC and the ETX.
TEST_F(FrameFormat, EmptyBroadcastFrameLineAsLogged) {
    const auto bytes = unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(0, unit_Transfer::BroadcastStation));
    const std::u16string line = unit_File::SendLogFrameLine(bytes.data(), bytes.size());
    EXPECT_EQ(line.size(), 238u);
    EXPECT_EQ(line.substr(0, 28), u" 02,FF,FF,00,00,45,46,00,0F,");
    EXPECT_EQ(line.substr(line.size() - 6), u"0C,03,");
}

// The top four bits hold the type (PC 1, SPC 2, CO 3) and the time is added below them in
// milliseconds. 08:30:15.25 is 30615250 ms, or 1D326D2 in hexadecimal, which makes 11D326D2 for
// PC. The latest time of a day, 5265BF6, still leaves the type bits alone, but 75 hours is
// 270000000 ms, more than 2^28, and carries into them.
TEST(PrgEntryWord, EncodesTypeAndTime) {
    struct {
        const char* what;
        unit_File::TProgram entry;
        uint32_t word;
    } cases[] = {
        {"PC at midnight", {u"PC", u"001", u"00", u"00", u"00", u"00"}, 0x10000000},
        {"CO at midnight", {u"CO", u"001", u"00", u"00", u"00", u"00"}, 0x30000000},
        {"PC 08:30:15.25", {u"PC", u"001", u"08", u"30", u"15", u"25"}, 0x11D326D2},
        {"CO 23:59:59.99", {u"CO", u"001", u"23", u"59", u"59", u"99"}, 0x35265BF6},
        {"SPC ignores its time fields", {u"SPC", u"001", u"xx", u"", u"99", u"?"}, 0x20000000},
        {"lower-case type is no type", {u"pc", u"001", u"08", u"30", u"15", u"25"}, 0},
        {"empty entry", {}, 0},
        {"unknown type ignores bad fields", {u"XY", u"", u"a", u"b", u"c", u"d"}, 0},
        // Out-of-range times are added, not masked, modulo 2^32.
        {"hours past the day reach the type code", {u"PC", u"", u"75", u"00", u"00", u"00"}, 0x10000000u + 75u * 3600000u},
        {"negative hundredths", {u"PC", u"", u"00", u"00", u"00", u"-1"}, 0x10000000u - 10u},
        {"wraps modulo 2^32", {u"CO", u"", u"2000", u"0", u"0", u"0"}, static_cast<uint32_t>(0x30000000ull + 2000ull * 3600000ull)},
        {"hexadecimal field", {u"PC", u"", u"$A", u"0", u"0", u"0"}, 0x10000000u + 10u * 3600000u},
        {"single digits and leading zeros", {u"PC", u"", u"8", u"0030", u"+15", u"25"}, 0x11D326D2},
    };
    for (const auto& c : cases) EXPECT_EQ(unit_Transfer::PrgEntryWord(c.entry), c.word) << c.what;
}

class FrameEncodeErrors : public FreshState {};

// CheckPrgEncodable must name the entry and field, while PrgFrame fails only for the block that
// holds the bad entry.
TEST_F(FrameEncodeErrors, NameEntryFieldAndText) {
    struct {
        const char* what;
        int entry;
        unit_File::TProgram value;
        std::u16string field;
        std::string message;
    } cases[] = {
        {"empty HH", 5, {u"PC", u"001", u"", u"00", u"00", u"00"}, u"HH",
         "entry 5, field HH: '' is not a valid integer value"},
        {"blank in MM", 17, {u"CO", u"001", u"00", u" 1", u"00", u"00"}, u"MM",
         "entry 17, field MM: ' 1' is not a valid integer value"},
        {"ms with a comma from a long line", 255, {u"PC", u"001", u"00", u"00", u"00", u"50,7"}, u"ms",
         "entry 255, field ms: '50,7' is not a valid integer value"},
        {"the first bad field wins", 18, {u"PC", u"001", u"00", u"00", u"x", u"y"}, u"SS",
         "entry 18, field SS: 'x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        // Without this the bad entry of the previous case would stay in the table and raise an
        // error of its own.
        unit_File::ClearPrg();
        unit_File::Prg[c.entry] = c.value;
        try {
            unit_Transfer::CheckPrgEncodable();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const unit_Transfer::TFrameEncodeError& e) {
            EXPECT_EQ(e.Entry, c.entry) << c.what;
            EXPECT_EQ(unit_File::TextToUtf8(e.Field), unit_File::TextToUtf8(c.field)) << c.what;
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        // Entries count from 1 and blocks from 0: entry 17 is the last of block 0, entry 18 the
        // first of block 1, entry 255 the last of block 14.
        const int block = (c.entry - 1) / 17;
        EXPECT_THROW(unit_Transfer::PrgFrame(block, unit_Transfer::BroadcastStation), unit_File::EConvertError)
            << c.what;
        // Any block other than the faulty one will do, so block 0 is tried unless it is the faulty
        // one.
        EXPECT_NO_THROW(unit_Transfer::PrgFrame(block == 0 ? 1 : 0, unit_Transfer::BroadcastStation))
            << c.what << ": other blocks encode";
    }
}

// The text must be exactly four hex digits, the most significant first, which lands in SNum04.
TEST(StationAddress, DigitsAndTheirErrors) {
    const unit_Transfer::TStation s = unit_Transfer::StationFromText(u"12AB");
    EXPECT_EQ(s.SNum04, u"1");
    EXPECT_EQ(s.SNum03, u"2");
    EXPECT_EQ(s.SNum02, u"A");
    EXPECT_EQ(s.SNum01, u"B");
    for (const std::u16string bad : {u"", u"123", u"12345", u"12G4", u"-123"})
        EXPECT_THROW(unit_Transfer::StationFromText(bad), unit_File::EConvertError)
            << "'" << unit_File::TextToUtf8(bad) << "'";
    // A digit panel showing something that is not a hex digit fails the frame, naming it.
    try {
        // The error quotes a whole address byte, not the single digit: the first two initialisers
        // are joined in reverse order, giving '1Z'.
        unit_Transfer::PrgFrame(0, unit_Transfer::TStation{u"Z", u"1", u"F", u"F"});
        FAIL() << "no exception";
    } catch (const unit_File::EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("'1Z'"), std::string::npos) << e.what();
    }
}

// The first byte, STX, stays out of the sum, so a frame of STX alone gives 0, and 12 xor 34 gives
// 26.
TEST(CommBCC, IsTheExclusiveOrAfterTheFirstByte) {
    EXPECT_EQ(unit_COMM::CommBCC(u""), 0);
    EXPECT_EQ(unit_COMM::CommBCC(u"\x02"), 0);
    EXPECT_EQ(unit_COMM::CommBCC(std::u16string{0x02, 0x12, 0x34}), 0x26);
    // Only the low byte of each character counts.
    EXPECT_EQ(unit_COMM::CommBCC(std::u16string{0x02, 0x112, 0x234}), 0x26);
    // 1FF is cut to FF before it is sent and summed, then the BCC (FF) and the ETX (03) are
    // appended.
    EXPECT_EQ(unit_COMM::CommSendBytes(std::u16string{0x02, 0x1FF}), (std::vector<uint8_t>{0x02, 0xFF, 0xFF, 0x03}));
}

TEST(CheckFrame, FindsEachFault) {
    unit_Transfer::TStation station = unit_Transfer::StationFromText(u"12AB");
    // This test has no FreshState fixture, so it resets the table itself. The expected BCC below
    // holds only for an empty block: 12 ^ AB ^ 45 ^ 46 ^ 03 ^ 0F = B6.
    unit_File::InitUnitFile();
    const auto good = unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(3, station));
    const auto ok = unit_Transfer::CheckFrame(good);
    EXPECT_TRUE(ok.OK()) << ok.Faults();
    EXPECT_EQ(ok.Faults(), "");
    EXPECT_EQ(ok.Block, 3);
    EXPECT_EQ(ok.Station, 0x12AB);
    EXPECT_EQ(ok.Words.size(), 17u);

    // STX, ETX and the BCC are themselves outside the sum, so damaging one of them reports exactly
    // one fault.
    struct {
        const char* what;
        size_t at;
        uint8_t value;
        std::string faults;
    } cases[] = {
        {"bad STX", 0, 0x01, "STX 01"},
        {"bad ETX", 78, 0x04, "ETX 04"},
        {"bad BCC", 77, 0x00, "BCC 00 expected B6"},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        bytes[c.at] = c.value;
        const auto check = unit_Transfer::CheckFrame(bytes);
        EXPECT_FALSE(check.OK()) << c.what;
        EXPECT_EQ(check.Faults(), c.faults) << c.what;
    }
    auto shortFrame = good;
    // Byte 20 is a zero inside the entry words, so the frame becomes one byte short.
    shortFrame.erase(shortFrame.begin() + 20);
    const auto check = unit_Transfer::CheckFrame(shortFrame);
    EXPECT_FALSE(check.LengthOK);
    EXPECT_NE(check.Faults().find("length 78"), std::string::npos) << check.Faults();
    EXPECT_EQ(unit_Transfer::CheckFrame({}).Faults(), "length 0, STX missing, ETX missing, BCC missing");
}

// A word that no valid entry produces is shown raw: 5 is not a type code, and 10000001 holds 1 ms,
// which hundredths of a second cannot express.
TEST(DescribeEntryWord, ReadsWhatTheEditorsMake) {
    EXPECT_EQ(unit_Transfer::DescribeEntryWord(0), "");
    EXPECT_EQ(unit_Transfer::DescribeEntryWord(0x11D326D2), "PC 08:30:15.25");
    EXPECT_EQ(unit_Transfer::DescribeEntryWord(0x20000000), "SPC");
    EXPECT_EQ(unit_Transfer::DescribeEntryWord(0x35265BF6), "CO 23:59:59.99");
    EXPECT_EQ(unit_Transfer::DescribeEntryWord(0x30000000), "CO 00:00:00.00");
    EXPECT_EQ(unit_Transfer::DescribeEntryWord(0x50000000), "word 50000000");
    EXPECT_EQ(unit_Transfer::DescribeEntryWord(0x10000001), "word 10000001");
}

}  // namespace
