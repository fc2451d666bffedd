// The send log: lines appended to SendLog.Dat in the program directory, created
// when absent, the timestamp and frame line formats.
#include <filesystem>

#include "fixture.h"

namespace {

class SendLog : public FreshState {};

TEST_F(SendLog, FirstLineCreatesTheFile) {
    WriteSendLog(u"20261221 093000");
    EXPECT_EQ(FileBytes("SendLog.Dat"), "20261221 093000\r\n");
}

TEST_F(SendLog, AppendsToWhatIsThere) {
    PutFile("SendLog.Dat", "old line\r\nno line end");
    WriteSendLog(u" 02,03,");
    WriteSendLog(u"x");
    EXPECT_EQ(FileBytes("SendLog.Dat"), "old line\r\nno line end 02,03,\r\nx\r\n");
}

TEST_F(SendLog, FailureIsAnIOErrorNamingTheFile) {
    // A directory in the log's place cannot be opened for writing, not even by root.
    std::filesystem::create_directory(dir / "SendLog.Dat");
    try {
        WriteSendLog(u"line");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.ErrorCode, 0);
        const std::string message = e.what();
        EXPECT_NE(message.find(TextToUtf8(App.Path) + "SendLog.Dat"), std::string::npos) << message;
        EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "SendLog.Dat"));
}

TEST_F(SendLog, PathCanBePointedElsewhereAndBack) {
    SetSendLogPath(Utf8ToText((dir / "other.log").string()));
    WriteSendLog(u"a");
    SetSendLogPath(u"");
    WriteSendLog(u"b");
    EXPECT_EQ(FileBytes("other.log"), "a\r\n");
    EXPECT_EQ(FileBytes("SendLog.Dat"), "b\r\n");
}

TEST(SendLogTimeStamp, FollowsThePattern) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 3;
    t.tm_sec = 9;
    EXPECT_EQ(SendLogTimeStamp(t), u"20260105 070309");
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(SendLogTimeStamp(t), u"20260105 235959");
    EXPECT_EQ(SendLogTimeStampNow().size(), 15u);
}

TEST(SendLogFrameLine, OneBlankThenEveryByteWithAComma) {
    const uint8_t bytes[] = {0x02, 0xFF, 0x00, 0xAB, 0x03};
    EXPECT_EQ(SendLogFrameLine(bytes, sizeof bytes), u" 02,FF,00,AB,03,");
    EXPECT_EQ(SendLogFrameLine(bytes, 0), u" ");
}

}  // namespace
