// A send log that cannot be written, with the reason as this system words it
// (on Windows: tests/win32/test_files_win32, access denied).
#include <filesystem>

#include "fixture.h"

namespace {

class SendLog : public FreshState {};

TEST_F(SendLog, FailureIsAnIOErrorNamingTheFile) {
    // A directory in the log's place cannot be opened for writing, not even by root.
    std::filesystem::create_directory(dir / "SendLog.Dat");
    try {
        unit_File::WriteSendLog(u"line");
        FAIL() << "no exception";
    } catch (const unit_File::EInOutError& e) {
        EXPECT_NE(e.ErrorCode, 0);
        const std::string message = e.what();
        EXPECT_NE(message.find(unit_File::TextToUtf8(unit_File::App.Path) + "SendLog.Dat"), std::string::npos)
            << message;
        EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "SendLog.Dat"));
}

}  // namespace
