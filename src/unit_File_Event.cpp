// unit_File: the schedule files, the saved-schedule list and the name key filter.
#include <string_view>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "unit_File.h"
#include "unit_File_Internal.h"

namespace {

// The characters the key filter refuses: path delimiters and wildcards among them.
constexpr std::u16string_view RefusedNameCharacters = u"\\/:*?\"<>|";
// The UTF-8 byte order mark a text editor may put first.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool IsScheduleNameAllowed(std::u16string_view name) {
    for (const char16_t c : name)
        if (c == u'\0' || RefusedNameCharacters.find(c) != std::u16string_view::npos) return false;
    return true;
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

std::vector<std::u16string> ReadScheduleLines(const std::u16string& path, size_t maxLines) {
    std::string bytes;
    if (!platform::FileReadAll(path, bytes, ScheduleFileLimit + 1))
        unit_File_Internal::RaiseFileError("Cannot read file", path);
    if (bytes.size() > ScheduleFileLimit)
        throw EInOutError(static_cast<int>(platform::FileTooLargeError()),
                          "Cannot read file " + TextToUtf8(path) + ": it is larger than " +
                              std::to_string(ScheduleFileLimit >> 20) +
                              " MB, which no schedule is (a schedule file is under 4 KB)");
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
    // The key filter sees only typed characters; a pasted name must not lead outside the program directory.
    if (!IsScheduleNameAllowed(fName)) {
        std::string shown;
        for (const char c : TextToUtf8(fName)) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        throw EInOutError(static_cast<int>(platform::InvalidNameError()),
                          "Cannot save the schedule '" + shown +
                              "': the name is not allowed (it must not hold \\ / : * ? \" < > | or a null character)");
    }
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
