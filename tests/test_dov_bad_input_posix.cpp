// dov meets bad input: every row must end, within a time limit, with a
// message on standard error that starts with "dov" and says what is wrong,
// the exit code the row expects, nothing on the device and nothing logged
// as sent; never a signal, an abort, a stack trace or a sanitizer report.
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>

#include "fixture.h"
#include "pty_device.h"
#include "run_program.h"

namespace {

using namespace std::chrono_literals;

// Runs the dov program once for each row of a table of faulty command lines and files, and checks
// how it ends, what it says and that nothing was sent. The fixture builds the files, a socket, a
// FIFO and two pseudo-terminals anew for each row. Placeholders in the row are then replaced by
// the real paths, the program is run as a child process under a time limit, and its exit code and
// output are compared with the row. One terminal stays free to show stray bytes, while the other
// is kept locked to play a port in use.
struct TBadInput {
    // Also becomes part of the test's name through RowName, and gtest needs those names to differ,
    // so two rows must not share one.
    const char* name;
    // What follows the program name, with placeholders still in it. An empty list runs dov with no
    // arguments, which is not the same as one empty argument.
    std::vector<std::string> args;
    // In the table, 3 stands for a port that cannot be opened, 2 for a file that check, diff or
    // log cannot read, and 1 for the other failures.
    int code;
    // Placeholders are replaced here as well, so a row can expect a full path in the message.
    const char* says;     // a part of the message
    // When set, the text is looked for on standard output, and the rules for the form of an error
    // message are not applied. The junk log is such a row: reading it works, and the fault is the
    // result.
    bool report = false;  // the finding is part of the command's report on standard output
};

// To add a row that sends, name {pty} as the port and {dir}/SendLog.Dat as the log unless those
// are the fault under test: the final checks look at that terminal and that file. Apart from its
// one fault a row should be sound, as an earlier fault would be reported in its place.
const TBadInput BadInputs[] = {
    {"no command", {}, 1, "Usage: dov COMMAND"},
    {"unknown command", {"frobnicate"}, 1, "unknown command 'frobnicate'"},
    {"empty command", {""}, 1, "unknown command ''"},
    {"unknown option", {"frames", "{dir}/Plan.DOV", "--bogus"}, 1, "unknown option '--bogus'"},
    {"option without its value", {"frames", "{dir}/Plan.DOV", "--station"}, 1, "'--station' needs a value"},
    {"one operand too many", {"show", "{dir}/Plan.DOV", "{dir}/Plan.DOV"}, 1, "unexpected argument"},
    {"station not hexadecimal", {"frames", "{dir}/Plan.DOV", "--station", "GGGG"}, 1, "'GGGG' is not a station"},
    {"station of five digits", {"frames", "{dir}/Plan.DOV", "--station", "12345"}, 1, "four hexadecimal digits"},
    {"empty station", {"frames", "{dir}/Plan.DOV", "--station", ""}, 1, "four hexadecimal digits"},
    {"empty file name", {"show", ""}, 1, "dov show:"},
    {"missing schedule file", {"frames", "{dir}/None.DOV"}, 1, "None.DOV: No such file or directory"},
    {"a directory as schedule file", {"check", "{dir}"}, 2, "Is a directory"},
    {"file name of bytes that are no UTF-8", {"show", "{dir}/\xFF\xFE.DOV"}, 1, "No such file or directory"},
    {"entry that cannot be encoded", {"frames", "{dir}/Bad.DOV"}, 1, "entry 20, field HH"},
    {"megabyte field that cannot be encoded", {"frames", "{dir}/Huge.DOV"}, 1, "entry 1, field ms"},
    {"send log of junk", {"log", "{dir}/junk.log"}, 1, "neither a timestamp nor a frame line", true},
    {"missing send log", {"log", "{dir}/none.log"}, 2, "none.log: No such file or directory"},
    // What is no regular file is refused by every reader at once, with what it is:
    // a FIFO would hang it, a device or a directory is no text.
    {"check of a device without end", {"check", "/dev/zero"}, 2, "Cannot read file /dev/zero: Is a device, not a file"},
    {"show of a device without end", {"show", "/dev/zero"}, 1, "Is a device, not a file"},
    {"log of a device without end", {"log", "/dev/zero"}, 2, "Cannot read file /dev/zero: Is a device, not a file"},
    {"show of a FIFO", {"show", "{dir}/Pipe.DOV"}, 1, "Pipe.DOV: Is a FIFO (a named pipe), not a file"},
    {"check of a FIFO", {"check", "{dir}/Pipe.DOV"}, 2, "Is a FIFO (a named pipe), not a file"},
    {"frames of a FIFO", {"frames", "{dir}/Pipe.DOV"}, 1, "Is a FIFO (a named pipe), not a file"},
    {"diff with a FIFO", {"diff", "{dir}/Plan.DOV", "{dir}/Pipe.DOV"}, 2, "Is a FIFO (a named pipe), not a file"},
    {"log of a FIFO", {"log", "{dir}/Pipe.DOV"}, 2, "Is a FIFO (a named pipe), not a file"},
    {"send of a FIFO", {"send", "{dir}/Pipe.DOV", "--port", "{pty}", "--log", "{dir}/SendLog.Dat"}, 1,
     "Is a FIFO (a named pipe), not a file"},
    {"show of a socket", {"show", "{dir}/Socket.DOV"}, 1, "Socket.DOV: Is a socket, not a file"},
    {"log of a socket", {"log", "{dir}/Socket.DOV"}, 2, "Is a socket, not a file"},
    {"frames of a directory", {"frames", "{dir}/Folder.DOV"}, 1, "Folder.DOV: Is a directory"},
    {"log of a directory", {"log", "{dir}/Folder.DOV"}, 2, "Folder.DOV: Is a directory"},
    // A log that cannot be read to its end leaves no half document on standard output.
    {"log --json of a directory", {"log", "{dir}/Folder.DOV", "--json"}, 2, "Folder.DOV: Is a directory"},
    {"log --json of a file that cannot be read", {"log", "/proc/self/mem", "--json"}, 2,
     "Cannot read file /proc/self/mem: Input/output error"},
    // A send log that takes no line is said before the port is opened.
    {"send with a FIFO nobody reads as the log", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--log", "{dir}/Pipe.DOV"},
     1, "Cannot write to the send log {dir}/Pipe.DOV: Is a FIFO (a named pipe), not a file"},
    {"send with a directory as the log", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--log", "{dir}/Folder.DOV"}, 1,
     "Cannot write to the send log {dir}/Folder.DOV: Is a directory"},
    {"send with a socket as the log", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--log", "{dir}/Socket.DOV"}, 1,
     "Is a socket, not a file"},
    // The broadcast address is no station: block 0 would go to every device.
    {"station FFFF", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "FFFF", "--log", "{dir}/SendLog.Dat"}, 1,
     "FFFF is the broadcast address, not a station: without --station the schedule is broadcast"},
    {"station ffff in a list", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "0001,ffff", "--log",
                               "{dir}/SendLog.Dat"}, 1, "FFFF is the broadcast address"},
    {"station FFFF inside a range", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "FFF0-FFFF", "--log",
                                     "{dir}/SendLog.Dat"}, 1, "FFFF is the broadcast address"},
    {"ports with an argument", {"ports", "extra"}, 1, "unexpected argument 'extra'"},
    // A file of that name may be on Linux; it is still refused, as Windows would open a device.
    {"schedule named as a Windows device", {"show", "{dir}/COM1.DOV"}, 1, "on Windows COM1 is a device (a serial port)"},
    {"send of a schedule named as a Windows device", {"send", "{dir}/aux.DOV", "--port", "{pty}", "--log",
                                                      "{dir}/SendLog.Dat"}, 1, "on Windows AUX is a device"},
    {"send without a port", {"send", "{dir}/Plan.DOV"}, 1, "missing --port"},
    {"send with an empty port", {"send", "{dir}/Plan.DOV", "--port", ""}, 1, "missing --port"},
    {"send without a file", {"send", "--port", "{pty}"}, 1, "missing schedule FILE"},
    {"send of a missing file", {"send", "{dir}/None.DOV", "--port", "{pty}", "--log", "{dir}/SendLog.Dat"}, 1,
     "No such file or directory"},
    {"send of a schedule dov check rejects", {"send", "{dir}/Bad.DOV", "--port", "{pty}", "--log", "{dir}/SendLog.Dat"},
     1, "Bad.DOV: 2 faults (dov check lists them); nothing was sent"},
    {"send of a schedule with faults, its fault named", {"send", "{dir}/Bad.DOV", "--port", "{pty}", "--log", "{dir}/SendLog.Dat"},
     1, "line 20, field HH: HH 'x1' is not two digits from 00 to 23"},
    {"send of a short file", {"send", "{dir}/Short.DOV", "--port", "{pty}", "--log", "{dir}/SendLog.Dat"}, 1,
     "file: 3 lines, not 255"},
    {"send unchecked of an entry that cannot be encoded",
     {"send", "{dir}/Bad.DOV", "--unchecked", "--port", "{pty}", "--log", "{dir}/SendLog.Dat"}, 1, "entry 20, field HH"},
    {"send with a bad station", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "12G4"}, 1,
     "'12G4' is not a station"},
    {"send to a port that is not there", {"send", "{dir}/Plan.DOV", "--port", "/dev/nonexistent", "--log", "{dir}/SendLog.Dat"},
     3, "/dev/nonexistent"},
    {"send to a plain file", {"send", "{dir}/Plan.DOV", "--port", "{dir}/plain-file", "--log", "{dir}/SendLog.Dat"}, 3,
     "plain-file"},
    {"send to a port another program holds", {"send", "{dir}/Plan.DOV", "--port", "{busy}", "--log", "{dir}/SendLog.Dat"},
     3, "in use"},
    {"send with a log that cannot be written",
     {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--log", "{dir}/no/such/dir/SendLog.Dat"}, 1, "SendLog.Dat"},
    {"simulate: frames to stay silent after not a number", {"simulate", "--silent-after", "abc"}, 1, "'abc'"},
    {"simulate: negative count", {"simulate", "--silent-after", "-1"}, 1, "'-1'"},
    {"simulate: count beyond 32 bits", {"simulate", "--silent-after", "99999999999999999999"}, 1,
     "'99999999999999999999'"},
    {"simulate: reply of an odd number of digits", {"simulate", "--reply", "ABC"}, 1, "'ABC'"},
    {"simulate: reply not hexadecimal", {"simulate", "--reply", "ZZ"}, 1, "'ZZ'"},
    {"simulate: empty reply", {"simulate", "--reply", ""}, 1, "--reply"},
    {"simulate: bad station", {"simulate", "--station", "1"}, 1, "'1' is not a station"},
    // An option given twice or with an empty value is refused, not first-wins or the default.
    {"station given twice", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "1111", "--station", "2222",
                             "--log", "{dir}/SendLog.Dat"}, 1, "option '--station' is given more than once"},
    {"the same station twice", {"frames", "{dir}/Plan.DOV", "--station", "0001", "--station", "0001"}, 1,
     "option '--station' is given more than once"},
    {"port given twice", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--port", "{busy}", "--log", "{dir}/SendLog.Dat"},
     1, "option '--port' is given more than once"},
    {"log given twice", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--log", "{dir}/SendLog.Dat", "--log",
                         "{dir}/Other.Dat"}, 1, "option '--log' is given more than once"},
    {"simulate: reply given twice", {"simulate", "--reply", "06", "--reply", "15"}, 1,
     "option '--reply' is given more than once"},
    {"empty log", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--log", ""}, 1, "missing --log FILE: the value given is empty"},
    {"empty station to send", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "", "--log", "{dir}/SendLog.Dat"},
     1, "missing --station LIST"},
    // A list of stations is checked whole before anything goes out.
    {"station list with an empty item", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "0001,,0002", "--log",
                                         "{dir}/SendLog.Dat"}, 1, "'0001,,0002' holds an empty station address"},
    {"station list ending in a comma", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "0001,", "--log",
                                        "{dir}/SendLog.Dat"}, 1, "'0001,' holds an empty station address"},
    {"station range that runs backwards", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "0001,0014-0010",
                                           "--log", "{dir}/SendLog.Dat"}, 1, "the range '0014-0010' runs backwards"},
    {"station listed twice", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "0001,0010-0014,0012", "--log",
                              "{dir}/SendLog.Dat"}, 1, "station 0012 is listed more than once"},
    {"station range with a bad end", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "0001-00G1", "--log",
                                      "{dir}/SendLog.Dat"}, 1, "'00G1' is not a station address"},
    {"station range of three parts", {"send", "{dir}/Plan.DOV", "--port", "{pty}", "--station", "0001-0002-0003", "--log",
                                      "{dir}/SendLog.Dat"}, 1, "'0002-0003' is not a station address"},
    {"a list where frames takes one station", {"frames", "{dir}/Plan.DOV", "--station", "0001,0002"}, 1,
     "'0001,0002' is not a station address"},
    {"simulate: empty count", {"simulate", "--silent-after", ""}, 1, "missing --silent-after N: the value given is empty"},
};

// gtest shows a row by its name.
void PrintTo(const TBadInput& row, std::ostream* os) { *os << row.name; }

class DovBadInput : public FreshState, public ::testing::WithParamInterface<TBadInput> {
protected:
    void SetUp() override {
        // Comes first, as everything below is put into dir.
        FreshState::SetUp();
        // The sound schedule, for rows whose fault lies in the options, the port or the log.
        PutFile("Plan.DOV", DataFile("clean.DOV"));
        PutFile("Short.DOV", DataFile("three_lines.DOV"));
        PutFile("Bad.DOV", DataFile("bad_field.DOV"));
        // The length 26 takes in the closing zero of the literal, which has 25 characters before
        // it, so the text ends in FF FE 00. Given without a length, the string would stop before
        // that zero.
        PutFile("junk.log", std::string("\x01\x02 not a log\r\n 02,GG,\r\n\xFF\xFE", 26));
        // An ordinary file, used as the port: it can be opened but is no serial device.
        PutFile("plain-file", "not a device");
        // The rows for this file and the next expect a refusal for the name, not for the three
        // lines inside. The second name is in small letters and is still reported as AUX.
        PutFile("COM1.DOV", DataFile("three_lines.DOV"));
        PutFile("aux.DOV", DataFile("three_lines.DOV"));
        // A megabyte line whose last field is no number.
        PutFile("Huge.DOV", "PC,001,00,00,00," + std::string(1 << 20, '9') + "x\r\n");
        // Nobody holds the other end, so a plain open for reading would block until the time
        // limit.
        ASSERT_EQ(::mkfifo((dir / "Pipe.DOV").c_str(), 0600), 0) << std::strerror(errno);
        std::filesystem::create_directory(dir / "Folder.DOV");
        // Close-on-exec keeps the descriptor out of the dov process started later.
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = (dir / "Socket.DOV").string();
        // The path and its closing zero must both fit into sun_path, hence less than and not less
        // or equal. A long temporary directory fails here with the path shown.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path) << socketPath;
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        // Binding is what makes the entry Socket.DOV appear in the directory.
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        ASSERT_EQ(::listen(socket, 1), 0);
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        // With O_CLOEXEC dov does not inherit the descriptor and has to open the port itself.
        holder = ::open(busy.Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0) << std::strerror(errno);
        // A flock lock belongs to this one opening of the device, so it stands against dov's own
        // opening and lasts while holder stays open. LOCK_NB makes a lock already taken fail at
        // once where the test would otherwise wait.
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    }
    void TearDown() override {
        // gtest calls TearDown even when an assertion ended SetUp early, so a descriptor may still
        // be -1. Closing holder also gives up the lock.
        if (holder >= 0) ::close(holder);
        if (socket >= 0) ::close(socket);
        FreshState::TearDown();
    }

    // The placeholders of a row: {dir}, {pty}, {busy} (a port another program holds).
    std::string Expand(std::string arg) const {
        // The paths are known only at run time, as the directory and the terminals are made for
        // each test, while the table is constant.
        const std::pair<std::string, std::string> names[] = {
            {"{dir}", dir.string()}, {"{pty}", pty.Path}, {"{busy}", busy.Path}};
        // Each key is replaced wherever it occurs, with the search starting again from the front
        // each time. This ends only because no path contains a placeholder itself. An argument
        // without placeholders comes back unchanged.
        for (const auto& [key, value] : names)
            for (size_t at; (at = arg.find(key)) != std::string::npos;) arg.replace(at, key.size(), value);
        return arg;
    }

    // Runs dov with the arguments; gives up (and kills it) after the limit.
    TProgramRun Run(const std::vector<std::string>& args) {
        std::vector<std::string> expanded;
        for (const auto& a : args) expanded.push_back(Expand(a));
        TProgramOptions options;
        // Far more than a refusal takes. It turns a hang, such as a read from /dev/zero or a FIFO,
        // into a failed row.
        options.TimeLimit = 30s;
        TProgramRun run = RunDov(expanded, options);
        // EXPECT and not ASSERT, as the ASSERT macros return without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(run.Started) << run.Why;
        return run;
    }

    TPty pty;   // a device that must receive nothing
    TPty busy;  // held by another program
    // The descriptor that carries the lock on busy, or -1 while there is none.
    int holder = -1;
    int socket = -1;  // {dir}/Socket.DOV, listening
};

// The checks go from the process to its words to its effects: it ended by itself, with the right
// code, with the right message on the right stream, and without touching the device or the log.
TEST_P(DovBadInput, ClearMessageAndNonZeroExitNeverACrash) {
    const TBadInput& row = GetParam();
    const TProgramRun run = Run(row.args);
    // Stops the test, since the exit code and output of a program that was killed say nothing
    // about the row.
    ASSERT_TRUE(run.Finished) << "dov did not end; it said: " << run.Err.substr(0, 500);
    EXPECT_EQ(run.Signal, 0) << "dov was killed by a signal: " << run.Err.substr(0, 500);
    EXPECT_EQ(run.ExitCode, row.code) << run.Err.substr(0, 500);
    // The stream that should hold the message. The crash texts and the size limit below are
    // checked on standard error whichever it is.
    const std::string& said = row.report ? run.Out : run.Err;
    // Comparing rfind from position 0 with 0 is a test for a prefix: the search cannot move on to
    // later text, however long the output is.
    if (!row.report) {
        // A command that cannot do its work writes nothing on standard output but,
        // with --json, the error document: never half a document.
        if (std::find(row.args.begin(), row.args.end(), "--json") != row.args.end())
            EXPECT_EQ(run.Out.rfind("{\n  \"error\": {", 0), 0u) << run.Out.substr(0, 500);
        else
            EXPECT_EQ(run.Out, "") << "a command that cannot do its work writes nothing on standard output";
        // The second form is for the run without a command, which is answered with the usage text.
        EXPECT_TRUE(run.Err.rfind("dov", 0) == 0 || run.Err.rfind("Usage: dov", 0) == 0)
            << "the message does not start with dov: " << run.Err.substr(0, 500);
    }
    // Only a part has to match, so wording around it can change without touching the table.
    EXPECT_NE(said.find(Expand(row.says)), std::string::npos)
        << "expected '" << row.says << "' in: " << said.substr(0, 500);
    // The exit code alone would not do: the undefined behaviour sanitizer by default prints its
    // report and lets the program go on to its normal end.
    for (const char* crash : {"terminate called", "Aborted", "Sanitizer", "runtime error", "core dumped"})
        EXPECT_EQ(run.Err.find(crash), std::string::npos) << run.Err.substr(0, 2000);
    // One screenful at most: a megabyte of input must not become a megabyte of message.
    EXPECT_LT(run.Err.size(), 2000u) << run.Err.substr(0, 300) << "...";
    // Read after dov has ended, so whatever it wrote to the port is already there.
    EXPECT_TRUE(pty.Drain().empty()) << "bytes reached the device";
    // SetUp does not create this file, so its existence means that this run wrote to the log.
    EXPECT_FALSE(std::filesystem::exists(dir / "SendLog.Dat")) << "frames were logged as sent";
}

// gtest takes only letters, digits and underscores in such a name, so the row's text goes through
// RowName first.
INSTANTIATE_TEST_SUITE_P(Rows, DovBadInput, ::testing::ValuesIn(BadInputs),
                         [](const ::testing::TestParamInfo<TBadInput>& info) { return RowName(info.param.name); });

}  // namespace
