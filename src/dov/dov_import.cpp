// dov import: a schedule file made from data, JSON in the shape dov show --json
// prints or CSV with a header line. The entries are placed by number, renumbered
// as the grid does, checked with dov check's rules and saved as Write saves;
// a fault names the source's line and field and nothing is written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "dov/dov.h"
#include "dov/dov_import.h"
#include "dov/dov_json.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "unit_File.h"

namespace dov {

namespace {

// The source's field for each TProgram field, as a fault names it.
const std::map<std::string, std::string> SourceField{{"PCType", "type"}, {"PCNum", "num"}, {"HH", "hh"},
                                                       {"MM", "mm"},        {"SS", "ss"},     {"ms", "ms"}};

// A source name as messages and standard output show it ("-" is standard input).
std::string ShownSource(const std::string& source) {
    return source == "-" ? std::string("standard input") : unit_File::PrintableText(source);
}

// Whether the byte could begin a source: a tab, a line end or an ASCII character.
bool IsAsciiText(char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= ' ' && c <= '~'); }

// UTF-16 text as UTF-8: with its byte order mark (what a spreadsheet's
// "Unicode text" export writes), or without one where the first character is
// ASCII with a NUL byte beside it, which no UTF-8 source begins with. Other
// bytes as they are.
std::string FromUtf16(const std::string& content, const std::string& source) {
    bool little = content.rfind("\xFF\xFE", 0) == 0, big = content.rfind("\xFE\xFF", 0) == 0;
    const size_t start = little || big ? 2 : 0;
    if (!start && content.size() >= 2) {
        little = IsAsciiText(content[0]) && content[1] == '\0';
        big = content[0] == '\0' && IsAsciiText(content[1]);
    }
    if (!little && !big) return content;
    if (content.size() % 2 != 0)
        throw TCommandError("file", ShownSource(source) + " begins as UTF-16 text but ends in half a character; "
                                                          "nothing was written");
    std::u16string text;
    for (size_t i = start; i < content.size(); i += 2) {
        const auto a = static_cast<unsigned char>(content[i]), b = static_cast<unsigned char>(content[i + 1]);
        text += static_cast<char16_t>(little ? a | b << 8 : b | a << 8);
    }
    return unit_File::TextToUtf8(text);
}

// The source whole, as UTF-8: a file, or standard input for "-". No source of
// a schedule is anywhere near ScheduleFileLimit; a larger one is no schedule.
std::string ReadSource(const std::string& source) {
    std::string content;
    if (source == "-") {
        char buffer[64 * 1024];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            content.append(buffer, got);
            if (content.size() > unit_File::ScheduleFileLimit) break;
        }
        if (std::ferror(stdin)) throw unit_File::EInOutError(0, "Cannot read standard input");
    } else if (!platform::FileReadAll(unit_File::Utf8ToText(source), content, unit_File::ScheduleFileLimit + 1)) {
        const uint32_t code = platform::LastError();
        throw unit_File::EInOutError(static_cast<int>(code), "Cannot read file " + unit_File::PrintableText(source) + ": " +
                                                                 platform::SysErrorMessage(code));
    }
    if (content.size() > unit_File::ScheduleFileLimit)
        throw TCommandError("file", ShownSource(source) + " is larger than 4 MB, which no schedule is");
    content = FromUtf16(content, source);
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);  // a byte order mark a text editor put first
    return content;
}

// ---------------------------------------------------------------- the schedule

// Prg from the entries, placed and renumbered as the grid does; the faults of
// the table's rules found on the way, by source line and field.
void PlaceEntries(const std::vector<TSourceEntry>& entries, std::vector<TScheduleFault>& faults) {
    unit_File::ClearPrg();
    std::vector<const TSourceEntry*> byNo(unit_File::PrgMax + 1, nullptr);
    for (const auto& e : entries) {
        const auto at = [&e](const std::string& field) {
            const auto found = e.Lines.find(field);
            return found != e.Lines.end() ? found->second : e.Line;
        };
        if (byNo[static_cast<size_t>(e.No)]) {
            faults.push_back({at("no"), "no", "entry " + std::to_string(e.No) + " is given on line " +
                                                  std::to_string(byNo[static_cast<size_t>(e.No)]->Line) + " already"});
            continue;
        }
        byNo[static_cast<size_t>(e.No)] = &e;
        unit_File::Prg[e.No] = unit_File::TProgram{e.Type, u"", e.HH, e.MM, e.SS, e.ms};
    }
    unit_File::RenumberPrg();
    std::vector<unit_File::TProgram> table(unit_File::Prg + 1, unit_File::Prg + unit_File::PrgMax + 1);
    for (const auto& f : PrgEntryFaults(table)) {
        const TSourceEntry* e = byNo[static_cast<size_t>(f.Line)];
        const std::string field = SourceField.at(f.Field);
        const auto found = e ? e->Lines.find(field) : std::map<std::string, int>::const_iterator();
        faults.push_back({e ? (found != e->Lines.end() ? found->second : e->Line) : 0, field,
                          "entry " + std::to_string(f.Line) + ": " + f.Message});
    }
    for (int no = 1; no <= unit_File::PrgMax; ++no) {
        const TSourceEntry* e = byNo[static_cast<size_t>(no)];
        if (!e || !e->NumGiven || e->Num == unit_File::Prg[no].PCNum) continue;
        const auto found = e->Lines.find("num");
        faults.push_back(
            {found != e->Lines.end() ? found->second : e->Line, "num",
             "entry " + std::to_string(no) + ": num '" + unit_File::TextToUtf8(e->Num) +
                 "' is given, but as the grid numbers them it is " +
                 (unit_File::Prg[no].PCNum.empty() ? std::string("none")
                                                   : "'" + unit_File::TextToUtf8(unit_File::Prg[no].PCNum) + "'")});
    }
}

bool EndsWithDov(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return end == ".DOV";
}

// The schedule's name in the path to write: its last part without ".DOV",
// after the last folder delimiter (on Windows also "\", and a drive "C:"
// before a name without folders; a colon after it is the name's own).
std::u16string ScheduleNameOf(const std::string& target) {
    const std::u16string path = unit_File::Utf8ToText(target);
    const bool windows = platform::PathDelimiter() == u'\\';
    const auto at = path.find_last_of(windows ? u"/\\" : u"/");
    std::u16string name = at == std::u16string::npos ? path : path.substr(at + 1);
    if (windows && at == std::u16string::npos && name.size() >= 2 && name[1] == u':') name.erase(0, 2);
    return name.substr(0, name.size() - 4);
}

}  // namespace

bool EntryNumber(const std::string& text, int& no) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    no = std::stoi(text);
    return no >= 1 && no <= unit_File::PrgMax;
}

int Import(const TCommandArgs& args) {
    const std::string& source = args.Operands[0];
    const std::string& target = args.Operands[1];
    if (!EndsWithDov(target))
        throw TUsageError("the schedule to write must be a NAME.DOV file, not '" + unit_File::PrintableText(target) + "'");
    // The names the window's Write refuses, refused here too before anything is read or made.
    unit_File::CheckScheduleName(ScheduleNameOf(target), "save");
    const std::string text = ReadSource(source);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool json = first != std::string::npos && (text[first] == '{' || text[first] == '[');

    std::vector<TScheduleFault> faults;
    const std::vector<TSourceEntry> entries = json ? JsonEntries(text, faults) : CsvEntries(text, faults);
    if (faults.empty()) PlaceEntries(entries, faults);
    const std::string shown = ShownSource(source);
    if (!faults.empty()) {
        std::stable_sort(faults.begin(), faults.end(),
                         [](const TScheduleFault& a, const TScheduleFault& b) { return a.Line < b.Line; });
        throw TCommandError("faults",
                            shown + ": " + std::to_string(faults.size()) + (faults.size() == 1 ? " fault" : " faults") +
                                "; " + unit_File::PrintableText(target) + " was not written",
                            ExitBadInput, faults);
    }
    unit_File::WritePrgFile(unit_File::Utf8ToText(target));

    // Every entry has passed dov check's rules, so none is of another type.
    const TPrgTypeCounts counts = PrgTypeCounts();
    int total = 0;
    for (const unit_File::TPrgType& type : unit_File::PrgTypes) total += counts[static_cast<size_t>(type.Index)];
    if (args.Flag("--json")) {
        PrintJson(*args.Out, {{"file", target},
                   {"source", source},
                   {"entries", total},
                   {"counts", PrgTypeCountsJson(counts)}});
    } else {
        PrintRaw(*args.Out, unit_File::PrintableText(target) + ": " + std::to_string(total) + (total == 1 ? " entry" : " entries") + " (" +
                 PrgTypeCountsText(counts) + ") from " + shown + "\n");
    }
    return ExitOK;
}

}  // namespace dov
