// unit_File: the schedule files, the saved-schedule list and the name key filter.
#include <string_view>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "unit_File.h"
#include "unit_File_Internal.h"

namespace unit_File {

namespace {

// The characters the key filter refuses: path delimiters and wildcards among them.
constexpr std::u16string_view RefusedNameCharacters = u"\\/:*?\"<>|";
// The UTF-8 byte order mark a text editor may put first.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A file name holds at most 255 UTF-16 units on Windows (and 255 bytes on most
// Linux file systems): the schedule name leaves room for ".DOV".
constexpr size_t ScheduleNameLimit = 255 - 4;

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// What the device is, for the message.
std::string DeviceKind(std::u16string_view device) {
    if (device == u"CON") return "the console";
    if (device == u"CONIN$") return "the console's input";
    if (device == u"CONOUT$") return "the console's output";
    if (device == u"PRN") return "the printer";
    if (device == u"AUX") return "the first serial port";
    if (device == u"NUL") return "the null device";
    if (device.substr(0, 3) == u"COM") return "a serial port";
    return "a printer port";
}

}  // namespace

std::u16string WindowsDeviceName(std::u16string_view fileName) {
    // Windows reads the name up to its first "." without the blanks at its end.
    std::u16string base(fileName.substr(0, fileName.find(u'.')));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    for (char16_t& c : base) c = AsciiUpper(c);
    for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (base == device) return base;
    // COM0 to COM9 and LPT0 to LPT9; Windows also takes the superscript digits 1, 2, 3.
    const std::u16string_view digits = u"0123456789\u00B9\u00B2\u00B3";
    if (base.size() == 4 && (base.substr(0, 3) == u"COM" || base.substr(0, 3) == u"LPT") &&
        digits.find(base[3]) != std::u16string_view::npos)
        return base;
    return {};
}

std::string DeviceNameFault(std::u16string_view path) {
    // A drive ("C:COM1.DOV") ends at its colon as a folder at its delimiter.
    const auto slash = path.find_last_of(u"/\\:");
    const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const std::u16string device = WindowsDeviceName(name);
    if (device.empty()) return {};
    return "on Windows " + TextToUtf8(device) + " is a device (" + DeviceKind(device) +
           "), not a file, whatever its case and extension";
}

std::string ScheduleNameFault(std::u16string_view name) {
    for (const char16_t c : name)
        if (c == u'\0' || RefusedNameCharacters.find(c) != std::u16string_view::npos)
            return "the name is not allowed (it must not hold \\ / : * ? \" < > | or a null character)";
    for (const char16_t c : name)
        if (c < 0x20)
            return "the name holds a control character (U+" + HexText(c, 4) + "), which no file name on Windows may hold";
    if (name.size() > ScheduleNameLimit)
        return "the name is " + std::to_string(name.size()) + " characters long; a file name holds at most 255, so " +
               "a schedule name (with \".DOV\" after it) at most " + std::to_string(ScheduleNameLimit);
    return DeviceNameFault(std::u16string(name) + u".DOV");
}

bool IsScheduleNameAllowed(std::u16string_view name) { return ScheduleNameFault(name).empty(); }

void CheckScheduleName(std::u16string_view name, const char* action) {
    const std::string fault = ScheduleNameFault(name);
    if (fault.empty()) return;
    std::string shown;
    for (const char c : QuotedText(name)) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    throw EInOutError(static_cast<int>(platform::InvalidNameError()),
                      "Cannot " + std::string(action) + " the schedule " + shown + ": " + fault + ". Choose another name.");
}

char16_t cmb_FileKeyPress(char16_t key) {
    return RefusedNameCharacters.find(key) != std::u16string_view::npos ? u'\0' : key;
}

std::u16string ScheduleFilePath(const std::u16string& fName) { return App.Path + fName + u".DOV"; }

std::u16string PrgEntryLine(const TProgram& entry) {
    std::u16string line;
    line.reserve(entry.PCType.size() + entry.PCNum.size() + 13);
    line += entry.PCType;
    line += u',';
    line += entry.PCNum;
    line += u',';
    line += entry.HH;
    line += u',';
    line += entry.MM;
    line += u',';
    line += entry.SS;
    line += u',';
    line += entry.ms;
    return line;
}

TProgram PrgEntryFromLine(std::u16string_view line) {
    TProgram entry;
    std::u16string* const fields[] = {&entry.PCType, &entry.PCNum, &entry.HH, &entry.MM, &entry.SS};
    for (std::u16string* field : fields) {
        // Without a "," the field stays empty and the line stays whole for the next one.
        const auto comma = line.find(u',');
        if (comma == std::u16string_view::npos) continue;
        *field = std::u16string(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    entry.ms = std::u16string(line);
    return entry;
}

namespace {

// A device that Windows opens for that name would be read or written as if it
// were the schedule (a serial port: the program waits for good).
void RefuseDeviceName(const char* action, const std::u16string& path) {
    const std::string fault = DeviceNameFault(path);
    if (!fault.empty())
        throw EInOutError(static_cast<int>(platform::InvalidNameError()),
                          std::string(action) + " " + PrintableText(path) + ": " + fault);
}

}  // namespace

std::vector<std::u16string> ReadScheduleLines(const std::u16string& path, size_t maxLines) {
    RefuseDeviceName("Cannot read file", path);
    std::string bytes;
    if (!platform::FileReadAll(path, bytes, ScheduleFileLimit + 1))
        unit_File_Internal::RaiseFileError("Cannot read file", path);
    if (bytes.size() > ScheduleFileLimit)
        throw EInOutError(static_cast<int>(platform::FileTooLargeError()),
                          "Cannot read file " + PrintableText(path) + ": it is larger than " +
                              std::to_string(ScheduleFileLimit >> 20) +
                              " MB, which no schedule is (255 timed entries are 5100 bytes)");
    std::vector<std::u16string> lines;
    std::string_view rest(bytes);
    // Text editors may put a UTF-8 byte order mark first; this program writes
    // one only before an entry 1 that itself begins with those bytes.
    if (rest.substr(0, ByteOrderMark.size()) == ByteOrderMark) rest.remove_prefix(ByteOrderMark.size());
    while (!rest.empty() && lines.size() < maxLines) {
        const auto lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (lf != std::string_view::npos) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            rest.remove_prefix(lf + 1);
        } else {
            rest = std::string_view();
        }
        lines.push_back(platform::AnsiToText(line));
    }
    return lines;
}

void ReadPrgFile(const std::u16string& path) {
    std::vector<std::u16string> lines;
    try {
        lines = ReadScheduleLines(path, PrgMax);
    } catch (const EInOutError&) {
        ClearPrg();  // a failed load leaves an empty table
        throw;
    }
    for (int i = 1; i <= PrgMax; ++i)
        Prg[i] = static_cast<size_t>(i) <= lines.size() ? PrgEntryFromLine(lines[static_cast<size_t>(i - 1)])
                                                        : TProgram{};
}

void WritePrgFile(const std::u16string& path) {
    std::u16string text;
    text.reserve(PrgMax * 24);
    for (int i = 1; i <= PrgMax; ++i) {
        text += PrgEntryLine(Prg[i]);
        text += u"\r\n";
    }
    RefuseDeviceName("Cannot create file", path);
    std::string bytes = platform::TextToAnsi(text);
    // Reading skips a byte order mark first; entry 1's own must come back.
    if (std::string_view(bytes).substr(0, ByteOrderMark.size()) == ByteOrderMark)
        bytes.insert(0, ByteOrderMark);
    // Written whole beside the old file and then put in its place, so a failure
    // part-way leaves the earlier schedule as it was.
    if (!platform::FileReplaceAll(path, bytes))
        unit_File_Internal::RaiseFileError("Cannot create file", path);
}

void WriteEvent(const std::u16string& fName) {
    // The key filter sees only typed characters; a pasted name must not lead
    // outside the program directory, nor to a device.
    CheckScheduleName(fName, "save");
    WritePrgFile(ScheduleFilePath(fName));
}

void ReadEvent(const std::u16string& fName) {
    if (!IsScheduleNameAllowed(fName)) {
        ClearPrg();
        return;
    }
    try {
        ReadPrgFile(ScheduleFilePath(fName));
    } catch (const EInOutError&) {
        ClearPrg();
    }
}

void SetEvent(TNameBox& cmb_File, const std::vector<std::u16string>& fileNames) {
    if (fileNames.empty()) return;  // the list and the name box keep what they had
    rEvent.assign(fileNames.size(), std::u16string());
    for (size_t k = 0; k < fileNames.size(); ++k) rEvent[k] = fileNames[k].substr(0, fileNames[k].find(u'.'));
    cmb_File.Clear();
    for (const auto& name : rEvent)
        if (!name.empty()) cmb_File.AddItem(name);
}

}  // namespace unit_File
