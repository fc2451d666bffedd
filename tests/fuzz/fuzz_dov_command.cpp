// The dov command line on arguments and files of any bytes, run in-process as
// `dov ARGS...` is (the prologue, the command and the one catch), on the fake
// clock so that a send or a wait costs no time. The input is pieces split at
// NUL bytes: the first piece's first byte picks the command (or, past the
// table, the piece itself is the command's name), every other piece is one
// argument. A piece that begins with 0x01 is a file of the rest's bytes in
// the program directory, passed by its path; one that begins with 0x02 is a
// port from a fixed list (no real serial device is ever named); any other is
// the argument as it stands, with "/" taken out so that every file written
// (--log) stays in the program directory, the working directory. Beyond not
// crashing, hanging or leaving with an exception: the exit code is one dov
// has, and with --json standard output is empty or one JSON document of
// valid UTF-8.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dov/dov.h"
#include "fuzz_common.h"
#include "doubles/fake_clock.h"

namespace {

const char* const Commands[] = {"frames", "check", "show", "log", "send", "ports", "diff", "simulate"};

const char* const Ports[] = {"Not Comm", "/dev/pts/999999", "Plain.file", "", "COM3", "tcp://127.0.0.1:0"};

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static const uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < Least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Setup();
    // Relative names (an argument of any bytes without "/") land in the program directory.
    if (::chdir(fuzz::ProgramDir().c_str()) != 0) std::abort();
    fuzz::PutFile("Plain.file", "not a device");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) pieces.emplace_back();
        else pieces.back() += static_cast<char>(data[i]);
    }
    if (pieces[0].empty() || pieces.size() > 16) return -1;
    fuzz::FreshState();
    platform::FakeClockStart(0xFFFFFFFFu - 5000);

    const unsigned char pick = static_cast<unsigned char>(pieces[0][0]);
    std::string command = pick < std::size(Commands) ? Commands[pick] : pieces[0];
    // simulate without a line to read from waits for Ctrl+C; it is reached through SimulateDecode elsewhere.
    if (command == "simulate") command = "frames";
    std::vector<std::string> args{"dov", command};
    for (size_t k = 1; k < pieces.size(); ++k) {
        std::string& p = pieces[k];
        if (!p.empty() && p[0] == '\x01') {
            const std::string name = "in" + std::to_string(k) + ".DOV";
            fuzz::PutFile(name, p.substr(1));
            args.push_back((fuzz::ProgramDir() / name).string());
        } else if (!p.empty() && p[0] == '\x02') {
            args.push_back(Ports[(p.size() > 1 ? static_cast<unsigned char>(p[1]) : 0) % std::size(Ports)]);
        } else {
            for (char& c : p)
                if (c == '/') c = '_';
            args.push_back(p);
        }
    }
    // A port argument stays one of the list's: --port's value, whatever it was, is replaced.
    for (size_t k = 2; k + 1 < args.size(); ++k)
        if (args[k] == "--port" && std::find(std::begin(Ports), std::end(Ports), args[k + 1]) == std::end(Ports))
            args[k + 1] = Ports[args[k + 1].size() % std::size(Ports)];

    // Whether the command takes --json as its flag here (not as an option's
    // value, not beside --help): then standard output must be JSON.
    bool json = false;
    if (const dov::TCommand* known = dov::FindCommand(command)) {
        const dov::Args rest(args.begin() + 2, args.end());
        try {
            json = dov::ParseCommandArgs(*known, rest).Flag("--json") &&
                   std::none_of(rest.begin(), rest.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
        } catch (const dov::TUsageError&) {
        }
    }
    // A list of thousands of stations is one whole transfer each: right, and
    // only slow (0000-FFFE takes the fuzzer half a minute). A few are enough.
    for (size_t k = 2; k + 1 < args.size(); ++k) {
        if (args[k] != "--station") continue;
        try {
            if (dov::StationListOption(args[k + 1]).size() > 64) {
                platform::FakeClockStop();
                return -1;
            }
        } catch (const dov::TUsageError&) {
        }
    }
    // The log without --log goes to the program directory (Main points App.Path at the fuzzer's own).
    unit_File::SetSendLogPath(unit_File::Utf8ToText((fuzz::ProgramDir() / "SendLog.Dat").string()));

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // What dov writes on standard output is checked; its messages on standard error are no fault.
    std::ostringstream outStream, errStream;
    const int code = dov::Main(static_cast<int>(args.size()), argv.data(), outStream, errStream);
    platform::FakeClockStop();
    unit_File::SetSendLogPath(u"");

    const std::string out = outStream.str();
    // What the run wrote (a --log of any name) goes, so the memory file system does not fill.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::ProgramDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "Plain.file") std::filesystem::remove_all(entry.path(), ec);
    }
    FUZZ_CHECK(code == dov::ExitOK || code == dov::ExitBadInput || code == dov::ExitSendError ||
                   code == dov::ExitPortError || code == dov::ExitStopped,
               "dov %s returned %d", command.c_str(), code);
    if (json && !out.empty()) {
        FUZZ_CHECK(ValidUtf8(out), "dov %s --json wrote text that is no UTF-8", command.c_str());
        FUZZ_CHECK(nlohmann::json::accept(out), "dov %s --json wrote no JSON document: %.200s", command.c_str(),
                   out.c_str());
    }
    return 0;
}
