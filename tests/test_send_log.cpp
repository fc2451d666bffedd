// The send log: lines appended to SendLog.Dat in the program directory, created
// when absent, the timestamp and frame line formats (a log that cannot be
// written: test_send_log_posix).
#include <filesystem>

#include "fixture.h"

namespace {

class SendLog : public FreshState {};

TEST_F(SendLog, FirstLineCreatesTheFile) {
    // The writer adds the CR LF itself; callers pass the bare line.
    unit_File::WriteSendLog(u"20261221 093000");
    EXPECT_EQ(FileBytes("SendLog.Dat"), "20261221 093000\r\n");
}

TEST_F(SendLog, AppendsToWhatIsThere) {
    // The last line has no line end. The writer puts nothing in between, so the next text
    // continues that line: "no line end 02,03,".
    PutFile("SendLog.Dat", "old line\r\nno line end");
    unit_File::WriteSendLog(u" 02,03,");
    unit_File::WriteSendLog(u"x");
    EXPECT_EQ(FileBytes("SendLog.Dat"), "old line\r\nno line end 02,03,\r\nx\r\n");
}

TEST_F(SendLog, PathCanBePointedElsewhereAndBack) {
    unit_File::SetSendLogPath(unit_File::Utf8ToText((dir / "other.log").string()));
    unit_File::WriteSendLog(u"a");
    // An empty path brings back the default, SendLog.Dat in the program directory.
    unit_File::SetSendLogPath(u"");
    unit_File::WriteSendLog(u"b");
    EXPECT_EQ(FileBytes("other.log"), "a\r\n");
    EXPECT_EQ(FileBytes("SendLog.Dat"), "b\r\n");
}

TEST(SendLogTimeStamp, FollowsThePattern) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so month 0 must come out as 01. The
    // one-digit values check the padding with zeros.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(unit_File::SendLogTimeStamp(t), u"20260105 070309");
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(unit_File::SendLogTimeStamp(t), u"20260105 235959");
    // Eight digits of date, a blank and six digits of time.
    EXPECT_EQ(unit_File::SendLogTimeStampNow().size(), 15u);
}

TEST(SendLogFrameLine, OneBlankThenEveryByteWithAComma) {
    const uint8_t bytes[] = {0x02, 0xFF, 0x00, 0xAB, 0x03};
    EXPECT_EQ(unit_File::SendLogFrameLine(bytes, sizeof bytes), u" 02,FF,00,AB,03,");
    // No bytes leave the lone blank, which ParseSendLogFrameLine refuses as a frame line.
    EXPECT_EQ(unit_File::SendLogFrameLine(bytes, 0), u" ");
}

}  // namespace

namespace {

TEST(SendLogFrameLine, ReadsBackEveryByteTheWriterWrites) {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    const std::u16string line = unit_File::SendLogFrameLine(bytes.data(), bytes.size());
    // The blank and four bytes of three characters each: 1 + 4 * 3 = 13.
    EXPECT_EQ(unit_File::TextToUtf8(line.substr(0, 13)), " 00,01,02,03,");
    EXPECT_EQ(unit_File::TextToUtf8(line.substr(line.size() - 6)), "FE,FF,");
    const unit_File::TSendLogFrame frame = unit_File::ParseSendLogFrameLine(line);
    EXPECT_TRUE(frame.OK) << frame.Reason;
    EXPECT_EQ(frame.Bytes, bytes);
    EXPECT_EQ(unit_File::ParseSendLogFrameLine(u" 0a,Ff,").Bytes, (std::vector<uint8_t>{0x0A, 0xFF})) << "either case";
}

TEST(SendLogFrameLine, ALineThatIsNoFrameLineSaysWhy) {
    // Characters in the reasons are counted from 1 with the leading blank included: in " 02,G3,"
    // the G is character 5. The comma belongs to its byte, so " 02,03" still ends inside one.
    struct {
        const char16_t* line;
        const char* reason;
    } cases[] = {
        {u"", "a frame line starts with a blank"},
        {u"02,03,", "a frame line starts with a blank"},
        {u" ", "no byte after the blank"},
        {u" 02,0", "the line ends inside a byte"},
        {u" 02,03", "the line ends inside a byte"},
        {u" 02,G3,", "character 5: 'G' is not a hexadecimal digit"},
        {u" 02,3 ,", "character 6: ' ' is not a hexadecimal digit"},
        {u" 02;03,", "character 4: ';' is not the comma after a byte"},
        {u"20261221 093000", "a frame line starts with a blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(unit_File::TextToUtf8(c.line));
        const unit_File::TSendLogFrame frame = unit_File::ParseSendLogFrameLine(c.line);
        EXPECT_FALSE(frame.OK);
        // A refused line gives no bytes at all, not even the 02 that was read before the bad
        // character.
        EXPECT_TRUE(frame.Bytes.empty());
        EXPECT_EQ(frame.Reason, c.reason);
    }
}

TEST(SendLogTimeStamp, IsReadBackAsATimeStampLine) {
    EXPECT_TRUE(unit_File::IsSendLogTimeStamp(unit_File::SendLogTimeStampNow()));
    // One digit short, a dash for the blank, a letter in the date, a frame line and an empty line.
    for (const char16_t* other : {u"20261221 09050", u"20261221-090507", u"2026122a 090507", u" 02,03,", u""})
        EXPECT_FALSE(unit_File::IsSendLogTimeStamp(other)) << unit_File::TextToUtf8(other);
}

}  // namespace
