// dov's commands, declared once: name, --help text, options, operands. The
// prologue that checks the arguments against a declaration, and main's one
// catch that turns what escapes a command into a message and an exit code.
#include <algorithm>
#include <exception>
#include <iostream>
#include <sstream>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "unit_File.h"

namespace dov {

namespace {

// dov --help: this head, a line or two per command of the table (its help's
// synopsis and summary, see UsageText), then the conventions.
const char* const UsageHead =
    "Usage: dov COMMAND [ARGS]\n"
    "Prepares and loads the daily schedule of a DOV II device.\n"
    "\n";
// These exit codes are plain text and don't follow the Exit constants, so a changed constant needs
// a change here and in the command's own help.
const char* const UsageTail =
    "\n"
    "--json prints one JSON document instead of the text; when the command cannot do\n"
    "its work, an error document {\"error\": {\"kind\", \"message\", \"exit\"}}.\n"
    "'dov help COMMAND' (or 'dov COMMAND --help') tells more; 'dov --version' (-V)\n"
    "the version. '-' for a FILE reads it from standard input; '--opt=value' is\n"
    "'--opt value'; after '--' every argument is an operand. Exit codes: 0 done,\n"
    "1 bad input (nothing sent), 2 the device did not answer, 3 the port cannot be\n"
    "used, 4 dov send stopped after frames went out, 128 + N stopped by signal N;\n"
    "dov diff, check and log: 0 same (clean), 1 different (faults), 2 trouble.\n";

// Each command's help opens with its synopsis ("Usage: dov NAME ...", lines
// after it indented) and a one-line summary: dov --help lists both.
const char* const FramesHelp =
    "Usage: dov frames FILE [--station HHHH]\n"
    "The 15 frames of FILE as send-log lines.\n"
    "Prints the 15 frames that sending the schedule file FILE would put on the line,\n"
    "blocks 0 to 14 in order, each as its send-log frame line (a blank, then every\n"
    "byte as two hexadecimal digits and a comma). HHHH is the station address as the\n"
    "four digit panels show it; without --station the broadcast address FFFF is used.\n"
    "When an entry cannot be encoded nothing is printed, the entry and the field are\n"
    "named on standard error, and the exit code is 1.\n";

// The ranges and the 255 repeat what TimeRules and PrgMax hold in code. Change them together, or
// the help promises other rules than PrgEntryFaults checks.
const char* const CheckHelp =
    "Usage: dov check FILE [--json]\n"
    "The entries of FILE that break the rules.\n"
    "Reads the schedule file FILE as loading does and lists, by line number, every\n"
    "entry that breaks the table's rules: a type other than empty, PC, SPC or CO;\n"
    "a PCNum that is not the entry's number among the entries of its type; a PC or\n"
    "CO time field that is not two digits in range (HH 00-23, MM and SS 00-59, ms\n"
    "00-99); time fields on an SPC or empty entry; more or fewer than 255 lines.\n"
    "Exit code 0 when the file is clean, 1 when it has faults, 2 when it cannot be\n"
    "read (or a usage fault). With --json one JSON document: the file, whether it is\n"
    "clean, and each fault with its line, field and message.\n";

const char* const ShowHelp =
    "Usage: dov show FILE [--json | --csv]\n"
    "The schedule as the grid would show it.\n"
    "Loads the schedule file FILE as the window does (renumbering included) and\n"
    "prints its typed entries as the grid shows them: entry number, type, number\n"
    "within the type and the time as HH, MM, SS and ms (hundredths of a second).\n"
    "With --json one JSON document: the file and its entries, fields as text.\n"
    "With --csv the entries as CSV, header no,type,num,hh,mm,ss,ms, fields whole.\n"
    "Either is what 'dov import' reads back.\n";

const char* const ImportHelp =
    "Usage: dov import SOURCE NAME.DOV [--json]\n"
    "NAME.DOV from JSON or CSV; - is standard input.\n"
    "Makes the schedule file NAME.DOV from SOURCE (a file, or - for standard input):\n"
    "JSON in the shape 'dov show --json' prints, or CSV with a header line naming\n"
    "the columns no,type,hh,mm,ss,ms in any order and case, and num if wanted, as\n"
    "spreadsheets write it: ',' ';' or tab between fields, quotes, CR LF, LF or CR,\n"
    "UTF-8 or UTF-16, numbers without leading zeros (6,30,0,0 is 06:30:00.00). The\n"
    "name NAME must be one the window takes (no \\ / : * ? \" < > |, no COM1).\n"
    "Each entry is put at its number (1-255; the others are empty) and renumbered\n"
    "within its type as the grid does; a num given must be that number. The\n"
    "schedule must pass 'dov check': a type PC, SPC or CO, PC and CO times of two\n"
    "digits in range, no time on SPC. It is saved as the window's Write saves,\n"
    "whole or not at all.\n"
    "A fault names the line and field of SOURCE; then nothing is written and the\n"
    "exit code is 1. With --json one JSON document (an error document on faults).\n"
    "  dov show A.DOV --json | dov import - B.DOV   makes B a copy of A\n";

const char* const PortsHelp =
    "Usage: dov ports [--json]\n"
    "The serial ports, as the window lists them.\n"
    "Lists the serial ports present, one name a line, in the order of the window's\n"
    "port list: up to 16, of which the window offers the first 9 (more are noted\n"
    "on standard error, as is finding none). Each name holds the port in its\n"
    "parentheses; give it, or that device path, to 'dov send --port'. Nothing is\n"
    "opened to list them.\n"
    "With --json one JSON document: each port's name and its device path.\n";

// The second synopsis line is indented by 16 spaces. UsageLines needs at least 11 to take it as
// synopsis; with fewer it would become the summary. After the cut 5 spaces are left, and with the
// 2 put in front the options line up under FILE in dov --help.
const char* const SendHelp =
    "Usage: dov send FILE --port PORT [--station LIST] [--log FILE] [--wait SECONDS]\n"
    "                [--json | --events] [--quiet] [--unchecked]\n"
    "Sends FILE: broadcast, or to each of LIST.\n"
    "Sends the schedule file FILE to the device as 15 frames, as the Send button does.\n"
    "First FILE is checked as 'dov check' does: a schedule with faults is refused\n"
    "(the faults listed, exit 1, nothing on the line); --unchecked sends it anyway,\n"
    "as the window would.\n"
    "PORT is a device path (/dev/ttyUSB0, /dev/pts/3, or any terminal such as a link\n"
    "/tmp/ttyV0 that socat made; ttyV0 or ./ttyV0 in the working folder, a bare\n"
    "ttyUSB0 not there is /dev/ttyUSB0) or a name as 'dov ports' prints it, or a\n"
    "serial device server on the network: tcp://HOST:PORT (raw TCP: the server\n"
    "keeps the line at 115200 8N1; socket://HOST:PORT is the same) or\n"
    "rfc2217://HOST:PORT (telnet, RFC 2217: the line is set here); HOST a name, an\n"
    "IPv4 address or an IPv6 address in brackets ([::1]).\n"
    "With --station the frames are addressed to station HHHH (four hexadecimal digits,\n"
    "as the digit panels show them) and each waits for the device's reply; without it\n"
    "they are broadcast, one a second. LIST is one station or several, in turn, one\n"
    "whole transfer each: 0001,0002,0005 or a range 0010-0014, or both (0001,0010-0014).\n"
    "A station that does not answer leaves the others their turn; a port that cannot\n"
    "be used stops them all. A line per station on standard output at the end: its\n"
    "frames answered and the result. Every frame that went out is appended to the\n"
    "send log, SendLog.Dat in the program directory unless --log names another file;\n"
    "while another program holds the log's lock the frames wait (said after 2 s).\n"
    "With --json one JSON document: per station the frames sent and answered, the result,\n"
    "its start and end time, the reply bytes of each answered frame and any error.\n"
    "--events prints one JSON object a line as it happens instead (a station's start,\n"
    "each frame, each reply, a station done, the end). --quiet leaves only errors and\n"
    "the summary. --wait SECONDS waits up to that long for a port another sender holds.\n"
    "Exit codes: 0 all sent (every station answered all 15 frames), 1 bad input\n"
    "(nothing sent), 2 a device did not answer (\"Send Error\"), 3 the port cannot be\n"
    "used (the message says why), 4 stopped after frames went out because the send\n"
    "log could not be written, 130, 143 or 129 stopped by Ctrl+C (SIGINT), kill\n"
    "(SIGTERM) or a closed terminal (SIGHUP); a stop says how many frames went out,\n"
    "and the port is closed and given back its settings first.\n";

// The synopsis fits one line but is too long to share it with the summary, so dov --help puts the
// summary below it.
const char* const SiteHelp =
    "Usage: dov site SITE.json [--json | --events] [--quiet] [--unchecked] [--wait SECONDS]\n"
    "Sends every line of a site at once: each its schedule to its stations.\n"
    "Sends every line of a site at once, each line its stations in turn as 'dov send'\n"
    "does them; a line that fails never holds up the others. SITE.json names the lines:\n"
    "  {\"lines\": [{\"name\": \"north\", \"port\": \"/dev/ttyUSB0\", \"schedule\": \"Monday.DOV\",\n"
    "              \"stations\": \"0001-0008\"},\n"
    "             {\"port\": \"tcp://192.0.2.7:4001\", \"schedule\": \"Hall.DOV\"}]}\n"
    "port and schedule are needed; name (default: the port), stations (a LIST as for\n"
    "'dov send --station'; a broadcast without it) and log (the send log) are not.\n"
    "A relative schedule or log is taken from the site file's folder. The file is\n"
    "checked whole first: every schedule as 'dov send' checks it (--unchecked: not the\n"
    "table's rules), every port and stations text, no name, port or log twice; a\n"
    "fault names the line and key of the site file, and then nothing is sent (exit 1).\n"
    "With one line its frames go to SendLog.Dat as with 'dov send'; with more, each\n"
    "line to SendLog-NAME.Dat in the program directory (NAME the line's name, each\n"
    "character a file name cannot hold made _), so that 'dov log' tells them apart.\n"
    "At the end one line per line of the site and the totals; with --json one JSON\n"
    "document (per line its name, port, schedule file, log, stations as 'dov send\n"
    "--json' has them, exit and error); --events the events of 'dov send --events',\n"
    "each with the line's name, then the site's end. --wait as for 'dov send'.\n"
    "Exit code: 0 when every line sent, else the worst line's, in this order: stopped\n"
    "by a signal, 4, 1, 3, 2. Ctrl+C or kill stops every line after its frame in\n"
    "flight, each port given back its settings; exit 128 + N. At most 1000 lines.\n";

// Like send, this has a synopsis of two lines; the 20 spaces put its second line under the first
// option, here and in dov --help.
const char* const SimulateHelp =
    "Usage: dov simulate [--station LIST] [--silent-after N|STATION:N,...] [--reply HEX]\n"
    "                    [--link PATH] [--keep] [--listen PORT]\n"
    "A virtual device or bus to send to.\n"
    "Makes a virtual device on a pseudo-terminal. The first line printed is its\n"
    "device path: give it to 'dov send --port' (or any program that sends frames).\n"
    "With --listen it is a device behind a raw TCP server instead, on 127.0.0.1 port\n"
    "PORT (0: any free one), and the first line is its address, tcp://127.0.0.1:PORT.\n"
    "Windows has no pseudo-terminals: there the simulator is --listen PORT.\n"
    "While it runs, 'dov ports' and the window's port list offer it as\n"
    "\"DOV II simulator (PATH)\" to the same user.\n"
    "Then one line per frame received: its block, station and the entries it carries,\n"
    "and any fault (length, STX, ETX, block check byte). Frames addressed to a station\n"
    "of LIST (one, as 0001, or a bus of several: 0001,0005 or 0010-0014; any station\n"
    "without --station) are answered with the bytes HEX (default 06), the first N\n"
    "frames only with --silent-after N; broadcast frames (station FFFF), frames to\n"
    "other stations and frames with a fault get no answer. Ends after block 14 (a\n"
    "broadcast one, or one for each station of LIST), or on Ctrl+C, with a summary;\n"
    "with --keep it stays up after block 14 until Ctrl+C (a bus under test).\n"
    "--silent-after 0002:3,0005:0 gives each station its own count of answers.\n"
    "--link PATH makes PATH a symbolic link to the device (a fixed name, as socat's\n"
    "link= does), printed as line 1 instead of the device path and removed at the end;\n"
    "an existing PATH is left alone, unless it is a link to a line that is gone.\n";

const char* const LogHelp =
    "Usage: dov log [FILE] [--json]\n"
    "The transfers in a send log, decoded.\n"
    "Decodes the send log FILE (default: SendLog.Dat in the program directory):\n"
    "for each transfer its timestamp, the station address and the blocks present;\n"
    "for each frame the check of its length, STX, ETX and block check byte (BCC);\n"
    "and the entries it carried, by entry number. Exit code 0 when every line is\n"
    "understood and every frame is sound, 1 otherwise, 2 when the log cannot be read\n"
    "(or a usage fault). Text and --json alike are written as the log is read, one\n"
    "transfer at a time, so memory stays flat; a log that cannot be read to its end\n"
    "still gives one whole JSON document, with what was read and the error. Transfers\n"
    "of the same second and station that the log cannot tell apart are told together,\n"
    "marked uncertain.\n";

const char* const DiffHelp =
    "Usage: dov diff A B [--json]\n"
    "The entries the device would get differently.\n"
    "Compares the schedule files A and B as the device would receive them: entry by\n"
    "entry, the type and the time each would carry. Every entry that differs is listed\n"
    "with its number and its type, number within the type and time in A and in B.\n"
    "The numbers within a type are shown but not compared: the device never receives\n"
    "them, and an entry put in renumbers the ones after it. With --json the differences\n"
    "as a list. Exit codes: 0 the same, 1 different, 2 trouble (a file missing or\n"
    "unreadable, an entry that cannot be encoded, a usage fault).\n";

// These texts are the Value of an option rule. A Value that isn't null makes the option take a
// value, and its text completes the message for an empty one: "missing --station HHHH (four
// hexadecimal digits): the value given is empty".
const char* const Station = "HHHH (four hexadecimal digits)";
const char* const StationList = "LIST (stations of four hexadecimal digits: 0001,0002 or 0010-0014)";
const char* const Schedule = "missing schedule FILE";
// A null Value makes the option a flag: ParseCommandArgs then refuses "--json=x" and records just
// the name.
const TOptionRule Json{"--json", nullptr};

// --help (-h) or --version (-V) among a command's arguments before a "--":
// they print and exit whatever else is given.
bool WantsOption(const Args& args, const char* longName, const char* shortName) {
    // Without a "--", find gives args.end() and the whole list is searched. The raw arguments are
    // searched, before any parsing, so help still comes up beside an unknown option or a missing
    // operand.
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::any_of(args.begin(), end, [&](const std::string& a) { return a == longName || a == shortName; });
}
bool WantsHelp(const Args& args) { return WantsOption(args, "--help", "-h"); }
bool WantsVersion(const Args& args) { return WantsOption(args, "--version", "-V"); }

int PrintVersion(std::ostream& out) {
    out << unit_File::AppVersionText("dov");
    return ExitOK;
}

// Writes to err only. The exit code is up to the caller.
void UsageError(std::ostream& err, const std::string& command, const std::string& message) {
    err << "dov " << command << ": " << message << "\n"
              << "Try 'dov " << command << " --help'.\n";
}

}  // namespace

// Built on the first call and never changed afterwards, so the pointers FindCommand hands out stay
// valid. Each row goes by position: name, help, options, fewest and most operands, the message for
// missing operands, the function, then optionally the exit code for trouble and the message when
// just the last operand is missing. That is why import spells out ExitBadInput: the message after
// it can't be given without it. The row order is the order in dov --help and in suggestions.
const std::vector<TCommand>& CommandTable() {
    static const std::vector<TCommand> commands{
        {"frames", FramesHelp, {{"--station", Station}}, 1, 1, Schedule, Frames},
        {"check", CheckHelp, {Json}, 1, 1, Schedule, Check, ExitDiffTrouble},
        {"show", ShowHelp, {Json, {"--csv", nullptr}}, 1, 1, Schedule, Show},
        {"import", ImportHelp, {Json}, 2, 2, "missing SOURCE and NAME.DOV", Import, ExitBadInput,
         "missing NAME.DOV: dov import writes the schedule to a file"},
        {"diff", DiffHelp, {Json}, 2, 2, "missing schedule files A and B", Diff, ExitDiffTrouble,
         "missing schedule file B: dov diff compares two files"},
        {"log", LogHelp, {Json}, 0, 1, "", Log, ExitDiffTrouble},
        {"send", SendHelp,
         {{"--port", "PORT"}, {"--station", StationList}, {"--log", "FILE"}, {"--wait", "SECONDS"}, Json,
          {"--events", nullptr}, {"--quiet", nullptr}, {"--unchecked", nullptr}},
         1, 1, Schedule, Send},
        {"site", SiteHelp,
         {Json, {"--events", nullptr}, {"--quiet", nullptr}, {"--unchecked", nullptr}, {"--wait", "SECONDS"}},
         1, 1, "missing site file SITE.json", Site},
        {"ports", PortsHelp, {Json}, 0, 0, "", Ports},
        {"simulate", SimulateHelp,
         {{"--station", StationList}, {"--silent-after", "N"}, {"--reply", "HEX"}, {"--link", "PATH"}, {"--keep", nullptr},
          {"--listen", "PORT"}},
         0, 0, "", Simulate},
    };
    return commands;
}

// The match is exact and minds case. Null means no such command, and callers must test for it;
// "help" and "--version" aren't in the table and give null too.
const TCommand* FindCommand(const std::string& name) {
    for (const auto& command : CommandTable())
        if (name == command.Name) return &command;
    return nullptr;
}

namespace {

// A command's lines in dov --help: its synopsis without "Usage: dov ", and its
// summary in the column of the others (on a line of its own after a long
// synopsis), as a phrase: "the 15 frames of FILE, ..." without its full stop.
std::string UsageLines(const TCommand& command) {
    // SummaryColumn is the number of characters before the summary starts, and Width is the
    // longest line aimed for. Both count bytes.
    constexpr size_t SummaryColumn = 33, Width = 80;
    const std::string head = "Usage: dov ", indent(head.size(), ' ');
    std::istringstream help(command.Help);
    std::vector<std::string> synopsis;
    std::string line, summary;
    // Reads only as far as the summary. The rest of the help is for dov COMMAND --help.
    while (std::getline(help, line)) {
        // Just the first line can be the opening one. Later lines belong to the synopsis if they
        // start with as many spaces as head is long, which is 11.
        const bool opening = synopsis.empty() && line.rfind(head, 0) == 0;
        if (!opening && (synopsis.empty() || line.rfind(indent, 0) != 0)) {
            summary = line;
            break;
        }
        // Opening and indented lines lose the same 11 characters, so the continuation keeps its
        // place relative to the first line.
        synopsis.push_back("  " + line.substr(head.size()));
    }
    if (!summary.empty() && summary.back() == '.') summary.pop_back();
    if (!summary.empty()) summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
    std::string text;
    // The synopsis shares a line with the summary up to 31 characters, which leaves at least two
    // spaces before column 33. The one of frames is 30 long with its two leading spaces and
    // shares; the one of import is 33 and doesn't.
    if (synopsis.size() == 1 && synopsis[0].size() < SummaryColumn - 1) {
        line = synopsis[0];
    } else {
        for (const auto& s : synopsis) text += s + "\n";
        // An empty line makes the loop below pad from the left edge, so the summary starts in the
        // same column under a long synopsis.
        line.clear();
    }
    std::istringstream words(summary);
    for (std::string word; words >> word;) {
        // A line longer than SummaryColumn already holds a summary word. Without that test a word
        // too long for the width would push out blank lines before it. A line of 78 still takes a
        // one-letter word, 78 + 1 + 1 = 80; a two-letter word goes to the next line.
        if (line.size() > SummaryColumn && line.size() + 1 + word.size() > Width) {
            text += line + "\n";
            line.clear();
        }
        // Does two jobs: before the first word it pads the line to column 33, and after that it
        // adds one space. A line of 30 grows to 33 and "the" makes it 36; the next word then
        // starts after 37.
        line.resize(std::max(line.size() + (line.size() > SummaryColumn), SummaryColumn), ' ');
        line += word;
    }
    // The last line is still in line and not yet in text, so it is added here.
    return text + line + "\n";
}

// Put together from the table on each call, so a new command appears in dov --help by its row and
// help text alone.
std::string UsageText() {
    std::string text = UsageHead;
    for (const auto& command : CommandTable()) text += UsageLines(command);
    return text + UsageTail;
}

// The fewest letters put in, left out, changed or swapped with the next that
// turn a into b (optimal string alignment).
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j letters of b. The
    // extra row and column stand for the empty beginning, so empty strings need no special case.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Turning i letters into nothing takes i removals, and the next loop does the same for j
    // insertions. The main loops read these edges, so they must be filled first.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of removing a letter, inserting one, or changing one. The comparison
            // adds 1 when the letters differ and 0 when they match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // A swap counts as one edit, not two changes. For "shwo" and "show" the last two
            // letters are crossed, so d[4][4] becomes d[2][2] + 1 = 1. The tests on i and j come
            // first because they keep the indexes below from going under zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

// Builds the message only; RunCommand throws it and Main prints it. "help" is added by hand
// because Main handles it without a table row.
std::string UnknownCommandMessage(const std::string& name) {
    std::vector<std::string> names{"help"};
    for (const auto& command : CommandTable()) names.emplace_back(command.Name);
    // The nearest names, as git offers them: a slip of one or two letters, and
    // no more than half of what was typed (so "x" suggests nothing).
    size_t best = 3;
    std::string nearest;
    for (const auto& candidate : names) {
        const size_t distance = EditDistance(name, candidate);
        // For "sned", "send" is one swap away and 2 * 1 is within its 4 letters, while "show" is 3
        // away and 2 * 3 is too much. An empty name gets no suggestion, as each candidate's
        // distance is above zero.
        if (distance > best || 2 * distance > name.size()) continue;
        // A nearer name drops those found so far, and an equally near one joins them. "shne" is 2
        // away from three commands and gives "show or send or site".
        if (distance < best) nearest.clear();
        best = distance;
        nearest += (nearest.empty() ? "" : " or ") + candidate;
    }
    return "unknown command '" + name + "'" + (nearest.empty() ? "" : ": did you mean " + nearest + "?");
}

// Goes through the arguments once, left to right, with options and operands in any order, and
// throws TUsageError at the first fault. The result has no streams yet: RunCommand sets Out and
// Err before the command runs.
TCommandArgs ParseCommandArgs(const TCommand& command, const Args& args) {
    TCommandArgs parsed;
    bool operandsOnly = false;  // after "--" every argument is an operand, "-x" too
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only the first "--" is dropped. A second one comes when operandsOnly is already set and
        // counts as an operand.
        if (!operandsOnly && a == "--") {
            operandsOnly = true;
            continue;
        }
        // A lone "-" is one character long and so passes as an operand, which is how standard
        // input is named.
        if (!operandsOnly && a.size() > 1 && a[0] == '-') {
            // "--station=12AB" is "--station 12AB", as getopt takes it.
            const size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
            // With no '=' found, equals is npos and substr takes the whole argument. In
            // "--station=12AB" equals is 9, so the name is "--station" and the value "12AB". An
            // '=' after a single dash isn't split off, so "-x=1" is looked up whole.
            const std::string name = a.substr(0, equals);
            const auto known = std::find_if(command.Options.begin(), command.Options.end(),
                                           [&name](const TOptionRule& o) { return name == o.Name; });
            // This must come before known is used, since end() points at no rule.
            if (known == command.Options.end()) throw TUsageError("unknown option '" + name + "'");
            // A second --station would otherwise silently win or lose against the first.
            if (parsed.Option(name) || parsed.Flag(name))
                throw TUsageError("option '" + name + "' is given more than once");
            // Flags and valued options go to separate lists, so the test for repeats above has to
            // ask both.
            if (!known->Value) {
                if (equals != std::string::npos) throw TUsageError("option '" + name + "' takes no value");
                parsed.Flags.push_back(name);
                continue;
            }
            // Applies to the "--opt value" form at the end of the arguments. "--log=" has its '='
            // and gets past this, to be refused below as empty.
            if (equals == std::string::npos && i + 1 >= args.size())
                throw TUsageError("option '" + name + "' needs a value");
            // ++i consumes the next argument, so the loop doesn't see it again as an operand. It
            // is taken whatever it looks like: after "--log" even "--json" is the value.
            const std::string value = equals != std::string::npos ? a.substr(equals + 1) : args[++i];
            // An empty value (--log '') would otherwise fall back to the default.
            if (value.empty()) throw TUsageError("missing " + name + " " + known->Value + ": the value given is empty");
            parsed.Options.emplace_back(name, value);
            continue;
        }
        // Tested before adding, so a command that takes no operands, such as ports, refuses the
        // first one.
        if (parsed.Operands.size() == command.MaxOperands) throw TUsageError("unexpected argument '" + a + "'");
        parsed.Operands.push_back(a);
    }
    // Import needs two operands. With one given, 1 + 1 == 2 picks the message about NAME.DOV; with
    // none, the general one names both. A command without a MissingLastOperand gets the general
    // message in either case.
    if (parsed.Operands.size() < command.MinOperands)
        throw TUsageError(command.MissingLastOperand && parsed.Operands.size() + 1 == command.MinOperands
                              ? command.MissingLastOperand
                              : command.MissingOperand);
    return parsed;
}

// Help and version are answered before the arguments are checked. Otherwise "dov send --help"
// would fail for want of a FILE. Exceptions from parsing or from the command pass through to the
// caller.
int RunCommand(const TCommand& command, const Args& args, std::ostream& out, std::ostream& err) {
    if (WantsHelp(args)) {
        out << command.Help;
        return ExitOK;
    }
    if (WantsVersion(args)) return PrintVersion(out);
    TCommandArgs parsed = ParseCommandArgs(command, args);
    // The streams have to be set before Run: commands such as Check write through args.Out without
    // testing it. They are borrowed, so both must outlive the call.
    parsed.Out = &out;
    parsed.Err = &err;
    return command.Run(parsed);
}

// For a caller that has just a name. An unknown one is thrown, not printed, and unlike Main this
// neither catches anything nor calls SetAppStatus.
int RunCommand(const std::string& name, const Args& args, std::ostream& out, std::ostream& err) {
    const TCommand* command = FindCommand(name);
    if (!command) throw TUsageError(UnknownCommandMessage(name));
    return RunCommand(*command, args, out, err);
}

int Main(int argc, char** argv, std::ostream& out, std::ostream& err) { return Main(Args(argv, argv + argc), out, err); }

// Handles the words that aren't commands, then runs the command inside one try, so that a failure
// there leaves as a message and an exit code. Results go to out and messages to err; a JSON error
// document goes to out, where the result would have been.
int Main(const Args& argv, std::ostream& out, std::ostream& err) {
    // argv[0] is the program's name, so fewer than two means no command was given. The usage then
    // goes to err with a failing code, while asking for it with --help prints to out and succeeds.
    // The test also makes argv[1] and argv.begin() + 2 valid below.
    if (argv.size() < 2) {
        err << UsageText();
        return ExitBadInput;
    }
    std::string name = argv[1];
    Args args(argv.begin() + 2, argv.end());
    if (name == "--help" || name == "-h" || (name == "help" && args.empty())) {
        out << UsageText();
        return ExitOK;
    }
    // "dov help COMMAND" is "dov COMMAND --help".
    if (name == "help") {
        // args can't be empty here, because "help" alone has already returned above.
        name = args.front();
        if (args.size() > 1) {
            err << "dov help: unexpected argument '" << args[1] << "'\nTry 'dov --help'.\n";
            return ExitBadInput;
        }
        // "dov help send" goes on as name "send" with the one argument "--help", so both spellings
        // take the same path through RunCommand. The old args are read before this line replaces
        // them.
        args = {"--help"};
    }
    // Looked up outside the try because the catch needs it for the exit code and the message
    // prefix. It may be null there.
    const TCommand* command = FindCommand(name);
    try {
        // Comes before the null test, since "--version" isn't in the table and would be reported
        // as an unknown command.
        if (name == "--version" || name == "-V") return PrintVersion(out);
        if (!command) {
            err << "dov: " << UnknownCommandMessage(name) << "\nTry 'dov --help'.\n";
            return ExitBadInput;
        }
        // Taken from argv and not from name and args, which "help" may have rewritten. The
        // program's name is left out.
        std::vector<std::u16string> appArgs;
        for (size_t i = 1; i < argv.size(); ++i) appArgs.push_back(unit_File::Utf8ToText(argv[i]));
        // Done before the command runs, so the status is already set when it starts.
        unit_File::SetAppStatus(appArgs, 0, 0);
        return RunCommand(*command, args, out, err);
    } catch (...) {
        // Trouble differs by command: check, diff and log set ExitDiffTrouble in the table,
        // because for them 1 already means "different" or "faults".
        const TErrorReport report = ErrorReportOf(std::current_exception(), command ? command->Trouble : ExitBadInput);
        // A usage fault gets the hint to --help. Other errors are printed with the faults they
        // carry, indented below the message.
        if (report.Kind == "usage") {
            UsageError(err, name, report.Message);
        } else {
            err << (command ? "dov " + name : std::string("dov")) << ": " << report.Message << "\n";
            for (const auto& f : report.Faults) err << "  " << FaultText(f, true) << "\n";
        }
        // A script reading the document finds the failure in it, never an empty output.
        const auto given = [&args](const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
        // The raw arguments are searched because parsing itself may have failed, leaving no parsed
        // flags to ask. With both flags given --events wins, and its error is a single line like
        // the other events.
        if (given("--events")) PrintRaw(out, JsonText(TJson{{"event", "error"}, {"error", ErrorJson(report)}}) + "\n");
        else if (given("--json")) PrintJson(out, {{"error", ErrorJson(report)}});
        // The code comes from the report, so the text, the JSON document and the process exit rest
        // on the same one.
        return report.Exit;
    }
}

}  // namespace dov
