// The send log's lock on every OS: a writer that holds it (another sender
// appending a line) makes the next line wait, never fail, while the log stays
// readable, and the line lands after what the holder wrote.
#include <atomic>
#include <chrono>
#include <thread>

#include "fixture.h"
#include "platform/files.h"

namespace {

using namespace std::chrono_literals;

class SendLogLock : public FreshState {
protected:
    std::u16string Path() const { return unit_File::Utf8ToText((dir / "SendLog.Dat").string()); }
};

TEST_F(SendLogLock, ALineWaitsForAnotherWriterAndTheLogStaysReadable) {
    PutFile("SendLog.Dat", "20261221 101500\r\n");
    platform::TFileAppend other;
    ASSERT_TRUE(platform::FileAppendBegin(Path(), other));
    EXPECT_EQ(other.Before, 17);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        unit_File::WriteSendLog(u"20261221 101501");
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done) << "a line was appended while another writer held the log";
    std::string content;
    EXPECT_TRUE(platform::FileReadAll(Path(), content)) << "the log cannot be read while a line is held";
    EXPECT_EQ(content, "20261221 101500\r\n");
    // The other writer appends its piece.
    ASSERT_TRUE(platform::FileAppendWrite(other, " 02,BB,\r\n"));
    EXPECT_TRUE(platform::FileAppendEnd(other));
    sender.join();
    EXPECT_EQ(FileBytes("SendLog.Dat"), "20261221 101500\r\n 02,BB,\r\n20261221 101501\r\n");
}

}  // namespace
