// dov site's plan: the site file read and checked whole before anything goes
// out, so that a fault in its last line never leaves the first lines loaded.
#include "dov/dov_site.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/netport.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "unit_COMM.h"
#include "unit_File.h"

namespace dov {

namespace {

// Turns the command's arguments and the site file's text into a TSitePlan, or throws with the
// faults it found. SitePlanOf drives it: the text is read and parsed, SiteLines builds and checks
// the lines one by one, then CheckOnce and CheckLimits look at them together. The checks do not
// stop at a fault but add it to one shared list of faults, through TLineFaults where it belongs to
// a single line. A field that failed its check stays empty, and later checks skip an empty port,
// port path or schedule so that one mistake is not told twice.
constexpr const char* LineKeys = "name, port, schedule, stations and log";

std::string ReadSiteText(const std::string& file) {
    std::string content;
    // Asks for one byte more than the limit, so that a file over it shows as too large in the size
    // check below without being taken in whole.
    if (!platform::FileReadAll(unit_File::Utf8ToText(file), content, unit_File::ScheduleFileLimit + 1)) {
        // Taken before the message is put together, since the calls made for that could change the
        // last error.
        const uint32_t code = platform::LastError();
        throw unit_File::EInOutError(static_cast<int>(code),
                                     "Cannot read file " + unit_File::PrintableText(file) + ": " + platform::SysErrorMessage(code));
    }
    if (content.size() > unit_File::ScheduleFileLimit)
        throw TCommandError("file", file + " is larger than 4 MB, which no site file is");
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);  // a byte order mark a text editor put first
    return content;
}

// A name made fit for a file name by the schedule names' rule: each character
// the name box refuses, and each control character, becomes "_".
std::string FileNamePart(const std::string& name) {
    // Two different names can give the same part, for instance long ones that agree in their first
    // 200 units. Their default logs are then the same file, which CheckOnce reports as a fault.
    std::u16string part = unit_File::Utf8ToText(name);
    for (char16_t& c : part)
        if (c < 0x20 || unit_File::cmb_FileKeyPress(c) == u'\0') c = u'_';
    if (part.size() > 200) part.resize(200);
    return unit_File::TextToUtf8(part);
}

std::filesystem::path PathOf(const std::string& text) { return std::filesystem::path(unit_File::Utf8ToText(text)); }
std::string TextOf(const std::filesystem::path& path) { return unit_File::TextToUtf8(path.u16string()); }

// A path of the site file taken from the site file's folder, unless absolute.
std::string SitePath(const std::string& folder, const std::string& given) {
    const std::filesystem::path path = PathOf(given);
    // The folder is empty when the site file was named without one. The path then stays relative
    // to the current directory, which is where the site file is as well.
    if (path.is_absolute() || folder.empty()) return given;
    return TextOf((PathOf(folder) / path).make_preferred());
}

// The port as no other line may have it: the device a path leads to, a network
// address in lower case.
std::string PortIdentity(const std::string& path) {
    std::string identity = path;
    if (platform::SerialIsNetworkPath(unit_File::Utf8ToText(path))) {
        // The cast to unsigned char is needed because tolower is undefined for a negative char,
        // which a byte of a non-ASCII name can be.
        for (char& c : identity) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return identity;
    }
    // Following links makes two names of one device equal. canonical fails for a path that does
    // not exist, and the text as given is then the identity; the error_code form keeps that from
    // throwing. CheckOnce uses this for the logs too.
    std::error_code failed;
    const auto real = std::filesystem::canonical(PathOf(path), failed);
    return failed ? identity : TextOf(real);
}

// Holds references to the list of faults and to the key map of one line, so it must not outlive
// either.
struct TLineFaults {
    std::vector<TScheduleFault>& Faults;
    const std::map<std::string, int>& Lines;  // of the line's keys
    int Line;
    std::string Who;  // "line north: "
    void Add(const std::string& field, const std::string& message) const {
        // A key that is not in the text falls back to the line's own start. With "port" on 5 in an
        // object starting on 4, a fault of "port" is placed on 5 and one of an absent "log" on 4.
        const auto at = Lines.find(field);
        Faults.push_back({at != Lines.end() ? at->second : Line, field, Who + message});
    }
};

// A key's text: a string that is not empty, else a fault (required or not).
bool KeyText(const TJson& item, const char* key, bool required, std::string& text, const TLineFaults& faults) {
    // text is written only when the result is true, so a caller's default survives both an absent
    // key and a faulty one.
    if (!item.contains(key)) {
        if (required) faults.Add("", std::string("has no '") + key + "'; a line has " + LineKeys);
        return false;
    }
    // A key that is present must hold a text even when it is optional: null, a number or "" is a
    // fault, not the same as leaving it out.
    if (!item[key].is_string() || item[key].get<std::string>().empty()) {
        faults.Add(key, std::string("'") + key + "' is " + JsonText(item[key]) + ", not a text that names it");
        return false;
    }
    text = item[key].get<std::string>();
    return true;
}

void CheckPort(TSiteLine& line, const TLineFaults& faults) {
    const std::u16string port = unit_File::Utf8ToText(line.Port);
    // NotComm is no device, so it skips the path checks, and CheckOnce lets several lines share
    // it.
    if (unit_Transfer::IsNotComm(port)) {
        line.PortPath = unit_File::TextToUtf8(unit_Transfer::NotComm);
        return;
    }
    const std::u16string path = unit_COMM::CommPortPath(port);
    // PortPath stays empty on this return and on the one for a network fault; CheckOnce takes that
    // as a port already reported.
    if (path.empty()) return faults.Add("port", "'" + line.Port + "' holds no port (a device path, a name as dov ports "
                                                "lists it, tcp://HOST:PORT or rfc2217://HOST:PORT)");
    if (platform::SerialIsNetworkPath(path)) {
        const std::string fault = platform::NetPortPathFault(path);
        if (!fault.empty()) return faults.Add("port", fault);
    }
    line.PortPath = unit_File::TextToUtf8(path);
}

// The schedule as dov send checks it; each file once, however many lines send it.
void CheckSchedule(const TSiteLine& line, bool unchecked, std::map<std::string, std::string>& checked,
                   const TLineFaults& faults) {
    // The map keeps the fault's text for each file, "" for a schedule that passed. If three lines
    // send one faulty schedule, it is checked once and reported three times, each at its own line.
    auto known = checked.find(line.File);
    if (known == checked.end()) {
        std::string fault;
        try {
            CheckSendSchedule(line.File, unchecked);
        } catch (const TCommandError& e) {
            // With a list of faults, only their number and the first are told, so that a bad
            // schedule does not flood the site's own report.
            fault = e.what();
            if (!e.Faults.empty())
                fault = line.File + ": " + std::to_string(e.Faults.size()) + (e.Faults.size() == 1 ? " fault" : " faults") +
                        ", the first " + FaultText(e.Faults[0]) +
                        " (dov check lists them; --unchecked sends it as the window would)";
        } catch (const std::exception& e) {
            // Other failures become a fault as well, so that the remaining lines still get
            // checked.
            fault = e.what();
        }
        known = checked.emplace(line.File, fault).first;
    }
    if (!known->second.empty()) faults.Add("schedule", known->second);
}

TSiteLine LineOf(const TJson& item, const std::string& folder, const TLineFaults& faults) {
    TSiteLine line;
    line.SourceLine = faults.Line;
    for (const auto& [key, value] : item.items())
        if (key != "name" && key != "port" && key != "schedule" && key != "stations" && key != "log")
            faults.Add(key, "unknown key '" + key + "'; a line has " + LineKeys);
    // The port is read before the name because a line without a usable name goes by its port.
    KeyText(item, "port", true, line.Port, faults);
    if (!KeyText(item, "name", false, line.Name, faults)) line.Name = line.Port;
    if (KeyText(item, "schedule", true, line.File, faults)) line.File = SitePath(folder, line.File);
    if (KeyText(item, "log", false, line.Log, faults)) line.Log = SitePath(folder, line.Log);
    KeyText(item, "stations", false, line.StationText, faults);
    try {
        // A null list stands for a broadcast, which is what a line without stations gets.
        line.Stations = SendStations(line.StationText.empty() ? nullptr : &line.StationText);
    } catch (const TUsageError& e) {
        faults.Add("stations", e.what());
    }
    return line;
}

// Names, ports and send logs each belong to one line.
void CheckOnce(const std::vector<TSiteLine>& lines, std::vector<TScheduleFault>& faults) {
    // The maps point into lines, which must not grow or move while they are in use.
    std::map<std::string, const TSiteLine*> names, ports, logs;
    const auto once = [&faults](std::map<std::string, const TSiteLine*>& seen, const std::string& key,
                                const TSiteLine& line, const char* field, const std::string& what) {
        // emplace keeps the first entry, so every later duplicate is told against the first: if
        // lines A, B and C share a name, B and C each get a fault that names A.
        const auto [at, fresh] = seen.emplace(key, &line);
        if (!fresh)
            faults.push_back({line.SourceLine, field,
                              line.Name + ": " + what + " is that of the line on line " +
                                  std::to_string(at->second->SourceLine) + " (" + at->second->Name + ") too"});
    };
    for (const auto& line : lines) {
        once(names, line.Name, line, "name", "the name");
        if (!line.PortPath.empty() && !unit_Transfer::IsNotComm(unit_File::Utf8ToText(line.Port)))
            once(ports, PortIdentity(line.PortPath), line, "port", "the port " + line.PortPath);
        once(logs, PortIdentity(line.Log), line, "log", "the send log " + line.Log);
    }
}

}  // namespace

namespace {

// Every line of the site's list, each checked; the default logs given.
std::vector<TSiteLine> SiteLines(const std::string& text, const TJson& list, const std::string& folder, bool unchecked,
                                 std::vector<TScheduleFault>& faults) {
    const auto keyLines = JsonListItemLines(text, "lines");
    // Stands in for a missing key map. It is declared outside the loop because keys and lineFaults
    // hold references to it.
    const std::map<std::string, int> none;
    std::map<std::string, std::string> checked;
    std::vector<TSiteLine> lines;
    for (size_t k = 0; k < list.size(); ++k) {
        const auto& keys = k < keyLines.size() ? keyLines[k] : none;
        const auto start = keys.find("");
        const int at = start != keys.end() ? start->second : 0;
        const TJson& item = list[k];
        // The line as its operator knows it: its name, else its port.
        std::string who;
        for (const char* key : {"name", "port"})
            if (who.empty() && item.is_object() && item.contains(key) && item[key].is_string())
                who = item[key].get<std::string>() + ": ";
        const TLineFaults lineFaults{faults, keys, at, who};
        if (!item.is_object()) {
            lineFaults.Add("", "is " + JsonText(item) + ", not an object with " + LineKeys);
            // An entry that is no object gets no TSiteLine, so lines can be shorter than list. The
            // fault just added keeps such a plan from being returned.
            continue;
        }
        TSiteLine line = LineOf(item, folder, lineFaults);
        if (!line.Port.empty()) CheckPort(line, lineFaults);
        if (!line.File.empty()) CheckSchedule(line, unchecked, checked, lineFaults);
        // A line with faults is kept too, so that CheckOnce can still compare its name, port and
        // log with the others.
        lines.push_back(std::move(line));
    }
    // One line alone keeps the log it would have with dov send; several each
    // get their own, so that dov log tells each line's transfers apart.
    for (auto& line : lines)
        if (line.Log.empty())
            line.Log = lines.size() == 1 ? unit_File::TextToUtf8(unit_File::SendLogPath())
                                         : unit_File::TextToUtf8(unit_File::App.Path) + "SendLog-" +
                                               FileNamePart(line.Name) + ".Dat";
    // Each line has a log by now, given or default, which CheckOnce relies on when it compares
    // them.
    return lines;
}

void CheckLimits(size_t lines, std::vector<TScheduleFault>& faults) {
    if (lines > SiteLineLimit) {
        faults.push_back({1, "lines", std::to_string(lines) + " lines; a site has at most " +
                                          std::to_string(SiteLineLimit) + " (split it into several site files)"});
        return;
    }
    std::string why;
    // The 2 is the number of pipes per sender, for its standard output and standard error.
    if (platform::ChildrenAllowed(lines, 2, why) < lines)
        faults.push_back({1, "lines", std::to_string(lines) + " lines, more than this machine allows: " + why});
}

}  // namespace

TSitePlan SitePlanOf(const TCommandArgs& args) {
    TSitePlan plan;
    plan.File = args.Operands[0];
    plan.Quiet = args.Flag("--quiet");
    plan.Events = args.Flag("--events");
    plan.Json = args.Flag("--json");
    plan.Unchecked = args.Flag("--unchecked");
    // Thrown before the site file is opened, so a wrong command line is reported even if the file
    // cannot be read.
    if (plan.Events && plan.Json) throw TUsageError("--events and --json exclude each other");
    // Without the option WaitSeconds stays -1, and the senders are then started without --wait.
    if (const std::string* wait = args.Option("--wait")) plan.WaitSeconds = WaitSecondsOption(*wait);
    const std::string text = ReadSiteText(plan.File);
    std::vector<TScheduleFault> faults;
    TJson doc;
    if (ParseJsonSource(text, doc, faults)) {
        if (!doc.is_object() || !doc.contains("lines") || !doc["lines"].is_array() || doc["lines"].empty()) {
            faults.push_back({1, "lines", "a site file is an object with a list \"lines\" of one line or more, "
                                          "each with a port and a schedule"});
        } else {
            for (const auto& [key, value] : doc.items())
                if (key != "lines") faults.push_back({1, key, "unknown key '" + key + "'; a site file has lines"});
            const std::string folder = TextOf(PathOf(plan.File).parent_path());
            plan.Lines = SiteLines(text, doc["lines"], folder, plan.Unchecked, faults);
            CheckOnce(plan.Lines, faults);
            CheckLimits(plan.Lines.size(), faults);
        }
    }
    std::stable_sort(faults.begin(), faults.end(),
                     [](const TScheduleFault& a, const TScheduleFault& b) { return a.Line < b.Line; });
    // One fault is enough to throw, so a plan that is returned has a port path, a schedule and a
    // log in each of its lines.
    if (!faults.empty())
        throw TCommandError("faults",
                            plan.File + ": " + std::to_string(faults.size()) + (faults.size() == 1 ? " fault" : " faults") +
                                "; nothing was sent",
                            ExitBadInput, faults);
    return plan;
}

}  // namespace dov
