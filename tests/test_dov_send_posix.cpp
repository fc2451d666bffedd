// dov send against dov simulate in real time (one short run), and the exit
// codes of dov send that need no device.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "fixture.h"
#include "run_program.h"
#include "text_lines.h"

namespace {

// Each call of Dov replaces the kept run, so Out and Err speak of the latest one; a test that
// needs earlier output must copy it first.
class DovSend : public FreshState {
protected:
    // Runs dov with the arguments; the exit code, standard output and error kept.
    int Dov(const std::vector<std::string>& arguments) {
        last = RunDov(arguments);
        EXPECT_TRUE(last.Finished) << last.Why;
        return last.ExitCode;
    }
    std::string Out() { return last.Out; }
    std::string Err() { return last.Err; }
    // Passed with --log so that the send log lands in the test's own directory, where
    // FileBytes("SendLog.Dat") finds it.
    std::string Log() { return (dir / "SendLog.Dat").string(); }
    TProgramRun last;
};

// dov simulate beside the test: line 1 of its output is its device path.
class TSimulator : public TRunningProgram {
public:
    explicit TSimulator(const std::vector<std::string>& options) : TRunningProgram(DOV_CLI, Arguments(options)) {
        if (!ReadLine(Path)) throw std::runtime_error("dov simulate printed no device path");
    }
    std::string Path;
    // The sender's side of its line, raw; -1 when it cannot be opened.
    int OpenRaw() const {
        // O_NOCTTY keeps the device from becoming the controlling terminal of the test process.
        // The caller owns the descriptor and closes it.
        const int line = open(Path.c_str(), O_RDWR | O_NOCTTY);
        if (line < 0) return line;
        termios raw{};
        tcgetattr(line, &raw);
        // In the default line mode a read would wait for a newline that an answer of 06 never
        // brings, 0x15 would be taken as the line-kill character, and echo would send the
        // simulator's answers back to it.
        cfmakeraw(&raw);
        tcsetattr(line, TCSANOW, &raw);
        return line;
    }

private:
    // Static because it runs for the base class's constructor, before this object's own members
    // exist.
    static std::vector<std::string> Arguments(const std::vector<std::string>& options) {
        std::vector<std::string> args{"simulate"};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }
};

TEST_F(DovSend, DeliversTheFramesOfDovFramesAndStopsWhenTheDeviceFallsSilent) {
    const std::string file = std::string(DOV_TEST_DATA) + "/mixed.DOV";
    ASSERT_TRUE(std::filesystem::exists(file)) << "missing fixture " << file;
    ASSERT_EQ(Dov({"frames", file, "--station", "0001"}), 0) << Err();
    // Kept in a local, since the send below overwrites the last run; these lines are the reference
    // for the send log.
    const auto frames = TextLines(Out());
    ASSERT_EQ(frames.size(), 15u);

    TSimulator device({"--station", "0001", "--silent-after", "1"});
    ASSERT_EQ(device.Path.rfind("/dev/pts/", 0), 0u) << device.Path;
    // Answered once, then silent: frame 1 waits 3 s in vain.
    EXPECT_EQ(Dov({"send", file, "--unchecked", "--port", device.Path, "--station", "0001", "--log", Log()}), 2) << Err();
    EXPECT_NE(Err().find("Send Error"), std::string::npos) << Err();
    // Progress counts frames from 1 while blocks count from 0, so "frame 2/15" is block 1, the one
    // left unanswered.
    EXPECT_NE(Err().find("frame 2/15 sent"), std::string::npos) << "one line per frame off a terminal: " << Err();

    const auto log = TextLines(FileBytes("SendLog.Dat"));
    // A heading of 15 characters, then one line for each frame that went out. Frame 2 is logged
    // although no answer came to it.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].size(), 15u) << log[0];
    EXPECT_EQ(log[1], frames[0]);
    EXPECT_EQ(log[2], frames[1]);

    // Block 14 never arrives in this run, so the simulator is stopped here and does not end by
    // itself.
    const auto seen = TextLines(device.Stop());
    ASSERT_EQ(seen.size(), 3u) << "two frames and the summary";
    EXPECT_NE(seen[0].find("frame 1: block 0, station 0001"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("; ok; answered 06"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("block 1"), std::string::npos) << seen[1];
    EXPECT_NE(seen[1].find("; ok; silent"), std::string::npos) << seen[1];
    EXPECT_NE(seen[2].find("summary: 2 frames, 0 with faults, 1 answered"), std::string::npos) << seen[2];
}

TEST_F(DovSend, ExitCodesWhenNothingCanBeSent) {
    const std::string data = DOV_TEST_DATA;
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        int Exit;
        // Text that standard error must contain. Rows that begin with "dov send:" and end in a
        // newline pin the whole line.
        std::string Says;
    } cases[] = {
        {"absent port", {data + "/mixed.DOV", "--port", "/dev/pts/999999"}, 3, "Cannot open port /dev/pts/999999"},
        {"entry that cannot be encoded", {data + "/bad_field.DOV", "--port", "/dev/pts/999999"}, 1, "entry 20"},
        {"station of three digits", {data + "/mixed.DOV", "--port", "/dev/pts/999999", "--station", "123"}, 1, "123"},
        {"no port", {data + "/mixed.DOV"}, 1, "--port"},
        {"missing schedule file", {data + "/absent.DOV", "--port", "/dev/pts/999999"}, 1, "absent.DOV"},
        {"a file that is no terminal, named once", {data + "/mixed.DOV", "--port", "/dev/null"}, 3,
         "dov send: Cannot open port /dev/null: not a terminal.\n"},
        {"a path that holds nothing", {data + "/mixed.DOV", "--port", "/tmp/dov-no-such-tty"}, 3,
         "dov send: Cannot open port /tmp/dov-no-such-tty: the device is not present"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // mixed.DOV does not pass dov check, so without --unchecked its rows would end there with
        // exit 1 and never try the port. The rows that expect 1 with an absent port show that a
        // bad entry, station or file is reported in place of the port error, which is 3.
        std::vector<std::string> arguments{"send", "--unchecked"};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        arguments.insert(arguments.end(), {"--log", Log()});
        EXPECT_EQ(Dov(arguments), c.Exit) << c.Name << ": " << Err();
        EXPECT_NE(Err().find(c.Says), std::string::npos) << c.Name << ": " << Err();
        // The rows share one directory, so a log written by one row would fail the rows after it
        // too.
        EXPECT_FALSE(std::filesystem::exists(Log())) << c.Name << ": nothing was sent, yet the log was written";
    }
}

TEST_F(DovSend, SimulateDecodesFramesNamesTheirFaultsAndAnswersItsStation) {
    TSimulator device({"--station", "0001", "--reply", "0615"});
    const int line = device.OpenRaw();
    ASSERT_GE(line, 0) << device.Path;
    // An ASSERT in a lambda leaves the lambda and not the test, so a short write is recorded as a
    // failure and the test goes on.
    const auto send = [line](const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(line, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    const auto frame = [](int block, const char16_t* station) {
        return unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(block, unit_Transfer::StationFromText(station)));
    };

    std::vector<uint8_t> badBcc = frame(0, u"0001");
    // Byte 77 is the last but one of the frame's 79; flipping all its bits guarantees a value that
    // differs from the right one.
    badBcc[77] ^= 0xFF;
    send(badBcc);
    send({0x41, 0x42});  // stray bytes, then a frame that stops short
    std::vector<uint8_t> shortFrame = frame(1, u"0001");
    shortFrame.resize(40);
    send(shortFrame);
    // Without the pause the simulator could take the first 39 bytes of the next frame as the rest
    // of the 40 sent, and both frames would be lost.
    usleep(400 * 1000);  // the gap that ends a short frame
    send(frame(2, u"0001"));
    pollfd p{line, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1) << "no answer to an addressed frame";
    uint8_t answer[8] = {};
    // Room for eight bytes but two expected: had one of the faulty frames before been answered as
    // well, its bytes would be waiting here too and raise the count.
    EXPECT_EQ(read(line, answer, sizeof answer), 2);
    EXPECT_EQ(answer[0], 0x06);
    EXPECT_EQ(answer[1], 0x15);
    send(frame(3, u"0002"));
    send(frame(14, u"FFFF"));  // the last block ends the run
    const auto seen = TextLines(device.Finish());
    // Closed after the simulator has ended, so that it does not see the sender hang up while it is
    // still reading.
    close(line);

    ASSERT_EQ(seen.size(), 7u);
    // The first text must open the line, the second may stand anywhere in it. A block carries 17
    // entries, so block 2 starts at 2 * 17 + 1 = 35 and ends at 51, and block 14 covers 239 to
    // 255. The stray bytes get a line of their own and do not count as a frame.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"frame 1: block 0, station 0001", "FAULT BCC"},
        {"stray bytes outside a frame: 41 42", ""},
        {"frame 2: block 1, station 0001", "FAULT length 40"},
        {"frame 3: block 2, station 0001, entries 35-51: all empty; ok; answered 06 15", ""},
        {"frame 4: block 3, station 0002", "; ok"},
        {"frame 5: block 14, station FFFF, entries 239-255", "; ok"},
        {"summary: 5 frames, 2 with faults, 1 answered, 2 stray bytes; block 14 received", ""},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].rfind(expected[i].first, 0), 0u) << "line " << i << ": " << seen[i];
        EXPECT_NE(seen[i].find(expected[i].second), std::string::npos) << "line " << i << ": " << seen[i];
    }
    EXPECT_EQ(seen[4].find("answered"), std::string::npos) << "another station's frame was answered: " << seen[4];
    EXPECT_TRUE(device.Status().Finished && device.Status().ExitCode == 0);
}

// A bus: one simulator answers the stations it lists and no others, and runs
// until each of them has had its block 14.
TEST_F(DovSend, SimulateAsABusAnswersItsStationsOnlyAndEndsWhenEachHadBlock14) {
    TSimulator bus({"--station", "0001,0005"});
    const int line = bus.OpenRaw();
    ASSERT_GE(line, 0) << bus.Path;
    const struct {
        int Block;
        const char16_t* Station;
        // The order matters: block 14 for 0001 and for the unlisted 0002 both come before the last
        // frame, so a simulator that ended at either would leave 0005 without an answer.
        bool Answered;
    } frames[] = {{0, u"0001", true}, {0, u"0002", false}, {14, u"0001", true}, {14, u"0002", false}, {14, u"0005", true}};
    for (const auto& f : frames) {
        const auto bytes =
            unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(f.Block, unit_Transfer::StationFromText(f.Station)));
        ASSERT_EQ(write(line, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // No wait for silence here; a wrong answer shows up below, in the simulator's line for
        // that frame and in the summary.
        if (!f.Answered) continue;
        pollfd p{line, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << "no answer for station " << unit_File::TextToUtf8(f.Station);
        uint8_t answer[8] = {};
        // Without --reply the answer is the single byte 06.
        EXPECT_EQ(read(line, answer, sizeof answer), 1);
        EXPECT_EQ(answer[0], 0x06);
    }
    const auto seen = TextLines(bus.Finish());
    close(line);
    ASSERT_EQ(seen.size(), 6u) << "five frames and the summary";
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(seen[i]);
        EXPECT_NE(seen[i].find("station " + unit_File::TextToUtf8(frames[i].Station)), std::string::npos);
        // Compares two truths, so an answer that is missing and one that should not be there both
        // fail.
        EXPECT_EQ(seen[i].find("answered 06") != std::string::npos, frames[i].Answered);
    }
    EXPECT_EQ(seen[5], "summary: 5 frames, 0 with faults, 3 answered, 0 stray bytes; block 14 received");
    EXPECT_TRUE(bus.Status().Finished && bus.Status().ExitCode == 0);
}

}  // namespace
