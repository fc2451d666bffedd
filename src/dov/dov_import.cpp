// dov import: a schedule file made from data, JSON in the shape dov show --json
// prints or CSV with a header line. The entries are placed by number, renumbered
// as the grid does, checked with dov check's rules and saved as Write saves;
// a fault names the source's line and field and nothing is written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "unit_File.h"

namespace dov {

namespace {

// One entry as the source gives it: where it stands and what it says.
struct TSourceEntry {
    // In a fault 0 stands for the source as a whole; the readers count real lines from 1.
    int Line = 0;                       // of the entry in the source
    // The CSV reader leaves this empty, so its faults fall back to Line. The JSON reader also
    // stores the line on which the entry itself starts, under the empty name "".
    std::map<std::string, int> Lines;   // of each field, where the source tells them apart
    int No = 0;
    std::u16string Type, Num, HH, MM, SS, ms;
    // False for a num that is absent or empty, which spares the entry the comparison with the
    // grid's number.
    bool NumGiven = false;
};

// The source's field for each TProgram field, as a fault names it.
const std::map<std::string, std::string> SourceField{{"PCType", "type"}, {"PCNum", "num"}, {"HH", "hh"},
                                                       {"MM", "mm"},        {"SS", "ss"},     {"ms", "ms"}};

// The source whole: a file, or standard input for "-". No source of a schedule
// is anywhere near ScheduleFileLimit; a larger one is no schedule.
std::string ReadSource(const std::string& source) {
    // Gathers the raw bytes of either source, so the size limit and the byte order mark are dealt
    // with once, below, for both.
    std::string content;
    if (source == "-") {
        char buffer[64 * 1024];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            content.append(buffer, got);
            // Stops an endless pipe from filling memory. The content is then already over the
            // limit, so the size test below refuses it and nothing cut short is parsed.
            if (content.size() > unit_File::ScheduleFileLimit) break;
        }
        // fread returns 0 at the end of input and on an error alike; only ferror tells a broken
        // read from a complete one.
        if (std::ferror(stdin)) throw unit_File::EInOutError(0, "Cannot read standard input");
    } else if (!platform::FileReadAll(unit_File::Utf8ToText(source), content, unit_File::ScheduleFileLimit + 1)) {
        // The code is taken before the message is built, since later system calls could replace
        // it.
        const uint32_t code = platform::LastError();
        throw unit_File::EInOutError(static_cast<int>(code),
                                     "Cannot read file " + source + ": " + platform::SysErrorMessage(code));
    }
    if (content.size() > unit_File::ScheduleFileLimit)
        throw TCommandError("file", (source == "-" ? std::string("standard input") : source) +
                                        " is larger than 4 MB, which no schedule is");
    // rfind with position 0 tests only the very start. A mark left in place would become part of
    // the first header name, and would hide the "{" by which Import recognises JSON.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);  // a byte order mark a text editor put first
    return content;
}

// The entry's fields from the source, cell(name) giving each as text ("" when absent).
template <typename TCell>
void TakeFields(TSourceEntry& e, const TCell& cell) {
    // cell must answer for every name, with empty text for a field the source lacks. A missing
    // time field is therefore no fault here; it reaches the table empty and is left to the table's
    // rules.
    e.Type = cell("type");
    e.Num = cell("num");
    e.NumGiven = !e.Num.empty();
    e.HH = cell("hh");
    e.MM = cell("mm");
    e.SS = cell("ss");
    e.ms = cell("ms");
}

// Entry numbers as the grid shows them: 1 to 255, decimal digits only.
bool EntryNumber(const std::string& text, int& no) {
    // Three digits at most keep stoi from throwing on an overlong number, and the digit test
    // refuses signs, blanks and decimals.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    no = std::stoi(text);
    // The range is tested after no is set: "007" gives 7 and true, while "000" and "256" give
    // false with no already changed. Callers must use no only on true.
    return no >= 1 && no <= unit_File::PrgMax;
}

// ---------------------------------------------------------------- CSV

// The fields of one CSV line: separated by ",", a field in double quotes may
// hold "," and "" for a quote. False when a quote is left open.
bool CsvFields(const std::string& line, std::vector<std::string>& fields) {
    // Starts with one empty field, so a line holds one field more than its separators: "a,,b"
    // gives three, and "a," gives two with the last empty.
    fields.assign(1, "");
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"') fields.back() += line[++i];
            else quoted = false;
        } else if (c == '"') {
            // A quote opens a quoted stretch anywhere in a field, not just at its start: a"b,c"d
            // is the single field ab,cd.
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    // Still quoted at the end means the closing quote is absent. Since the caller passes one line
    // at a time, a quoted field cannot run over a line end.
    return !quoted;
}

// Both readers accept exactly these names, in lower case, as CSV columns and as keys of a JSON
// entry. A name added here also needs a place in TakeFields, or its value is accepted and dropped.
const char* const CsvColumns[] = {"no", "type", "num", "hh", "mm", "ss", "ms"};

// Takes the header from the first line that is not empty and each later one as an entry. Faults
// are collected instead of thrown, so one run reports many rows; a row with a fault gives no
// entry.
std::vector<TSourceEntry> CsvEntries(const std::string& text, std::vector<TScheduleFault>& faults) {
    std::vector<TSourceEntry> entries;
    std::vector<std::string> header;
    std::map<std::string, size_t> column;
    // Counts empty lines too, so that a fault names the line an editor shows.
    int number = 0;
    for (size_t from = 0; from < text.size();) {
        const size_t lf = text.find('\n', from);
        std::string line = text.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
        from = lf == std::string::npos ? text.size() : lf + 1;
        ++number;
        // Lines are split at LF alone, so CR LF leaves a CR that would otherwise stick to the last
        // field, turning the column "ms" into an unknown one.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        if (!CsvFields(line, fields)) {
            faults.push_back({number, "", "a quoted field is not closed"});
            continue;
        }
        // An empty header means it is still to be read. CsvFields gives at least one field, so
        // header cannot stay empty after this block.
        if (header.empty()) {
            header = fields;
            for (size_t k = 0; k < header.size(); ++k) {
                const std::string& name = header[k];
                if (std::find(std::begin(CsvColumns), std::end(CsvColumns), name) == std::end(CsvColumns))
                    faults.push_back({number, name, "unknown column '" + name + "'; the columns are no, type, num (optional), hh, mm, ss, ms"});
                else if (!column.emplace(name, k).second)
                    faults.push_back({number, name, "column '" + name + "' is given twice"});
            }
            // A column missing altogether is a fault of the header, told once here and not again
            // for each row. Only num may be left out, because the numbering is worked out anyway.
            for (const char* name : CsvColumns)
                if (std::string(name) != "num" && !column.count(name))
                    faults.push_back({number, name, std::string("the header has no column '") + name +
                                                        "' (it needs no,type,hh,mm,ss,ms; num is optional)"});
            // Without a sound header the cells cannot be told apart, so no row is read. The lookup
            // of "no" further down relies on this return.
            if (!faults.empty()) return entries;
            continue;
        }
        // Equal counts also keep the index stored in column within fields.
        if (fields.size() != header.size()) {
            faults.push_back({number, "", std::to_string(fields.size()) + " fields, but the header has " +
                                              std::to_string(header.size())});
            continue;
        }
        TSourceEntry e;
        e.Line = number;
        // Only num can be without a column by now; it then comes back as empty text and counts as
        // not given.
        const auto cell = [&](const char* name) {
            const auto found = column.find(name);
            return found == column.end() ? std::u16string() : unit_File::Utf8ToText(fields[found->second]);
        };
        const std::string no = fields[column.at("no")];
        if (!EntryNumber(no, e.No)) {
            faults.push_back({number, "no", "'" + no + "' is not an entry number from 1 to 255"});
            continue;
        }
        TakeFields(e, cell);
        entries.push_back(std::move(e));
    }
    if (header.empty()) faults.push_back({0, "", "no header line: a CSV source starts with no,type,hh,mm,ss,ms"});
    return entries;
}

// ---------------------------------------------------------------- JSON

std::vector<TSourceEntry> JsonEntries(const std::string& text, std::vector<TScheduleFault>& faults) {
    std::vector<TSourceEntry> entries;
    TJson doc;
    // ParseJsonSource has already added its faults when it returns false.
    if (!ParseJsonSource(text, doc, faults)) return entries;
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
        // A document with an error message in it is reported with that message, which tells more
        // than a missing list would.
        if (doc.is_object() && doc.contains("error") && doc["error"].is_object() && doc["error"].contains("message"))
            faults.push_back({0, "error", "the source is an error document: " + JsonText(doc["error"]["message"])});
        else
            faults.push_back({1, "entries", "a JSON source is an object with a list \"entries\", as dov show --json prints it"});
        return entries;
    }
    // Reading goes on after an unknown key, so the faults of the entries are reported in the same
    // run.
    for (const auto& [key, value] : doc.items())
        if (key != "file" && key != "entries" && key != "counts")
            faults.push_back({1, key, "unknown key '" + key + "'; a schedule document has file, entries and counts"});
    const auto lines = JsonListItemLines(text, "entries");
    const TJson& list = doc["entries"];
    for (size_t k = 0; k < list.size(); ++k) {
        TSourceEntry e;
        // The lines come from a separate walk over the text, matched to the parsed list by
        // position; the bound covers a walk that found fewer items.
        if (k < lines.size()) e.Lines = lines[k];
        e.Line = e.Lines.count("") ? e.Lines[""] : 0;
        const auto at = [&e](const std::string& field) { return e.Lines.count(field) ? e.Lines[field] : e.Line; };
        const TJson& item = list[k];
        const std::string which = "entry " + std::to_string(k + 1) + " of the list";
        if (!item.is_object()) {
            faults.push_back({e.Line, "", which + " is not an object"});
            continue;
        }
        // Cleared instead of leaving the loop at once, so that each bad key of the entry gets its
        // own fault before the entry is dropped.
        bool sound = true;
        for (const auto& [key, value] : item.items()) {
            if (std::find(std::begin(CsvColumns), std::end(CsvColumns), key) == std::end(CsvColumns)) {
                faults.push_back({at(key), key, "unknown key '" + key + "'; an entry has no, type, num, hh, mm, ss, ms"});
                sound = false;
            } else if (key == "no" ? !value.is_number_integer() : !value.is_string()) {
                faults.push_back({at(key), key, key == "no" ? "no is " + JsonText(value) + ", not an entry number from 1 to 255"
                                                            : key + " is " + JsonText(value) + ", not a text such as \"08\""});
                sound = false;
            }
        }
        // Only no and type must be present. When both are absent the fault names no alone.
        if (!item.contains("no") || !item.contains("type")) {
            faults.push_back({e.Line, item.contains("no") ? "type" : "no", which + " has no '" +
                                                                             (item.contains("no") ? "type" : "no") + "'"});
            continue;
        }
        if (!sound) continue;
        // Read as 64 bits and tested before it is narrowed: 4294967297 is refused here, where a
        // 32-bit int could have turned it into 1.
        const int64_t no = item["no"].get<int64_t>();
        if (no < 1 || no > unit_File::PrgMax) {
            faults.push_back({at("no"), "no", std::to_string(no) + " is not an entry number from 1 to 255"});
            continue;
        }
        e.No = static_cast<int>(no);
        // The get cannot fail on type, since an entry with a field that is no string was dropped
        // above.
        const auto text16 = [&item](const char* key) {
            return item.contains(key) ? unit_File::Utf8ToText(item[key].get<std::string>()) : std::u16string();
        };
        TakeFields(e, text16);
        entries.push_back(std::move(e));
    }
    return entries;
}

// ---------------------------------------------------------------- the schedule

// Prg from the entries, placed and renumbered as the grid does; the faults of
// the table's rules found on the way, by source line and field.
void PlaceEntries(const std::vector<TSourceEntry>& entries, std::vector<TScheduleFault>& faults) {
    // Prg is shared by the whole program; entries of an earlier schedule must not remain between
    // the new ones.
    unit_File::ClearPrg();
    // Indexed by entry number, with slot 0 unused. The pointers refer into entries, which must not
    // change while this function runs.
    std::vector<const TSourceEntry*> byNo(unit_File::PrgMax + 1, nullptr);
    for (const auto& e : entries) {
        const auto at = [&e](const std::string& field) {
            const auto found = e.Lines.find(field);
            return found != e.Lines.end() ? found->second : e.Line;
        };
        // The first entry with a number keeps its place; a later one only yields a fault that
        // names the line of the first.
        if (byNo[static_cast<size_t>(e.No)]) {
            faults.push_back({at("no"), "no", "entry " + std::to_string(e.No) + " is given on line " +
                                                  std::to_string(byNo[static_cast<size_t>(e.No)]->Line) + " already"});
            continue;
        }
        byNo[static_cast<size_t>(e.No)] = &e;
        // The num from the source is not stored. Its field stays empty for RenumberPrg, and the
        // given num is compared with the result at the end.
        unit_File::Prg[e.No] = unit_File::TProgram{e.Type, u"", e.HH, e.MM, e.SS, e.ms};
    }
    // Must wait until all entries are placed, and must come before both checks below, which look
    // at the numbers it sets.
    unit_File::RenumberPrg();
    // Copies Prg[1] to Prg[PrgMax]. Slot 0 is left out, so table[0] is entry 1.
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
        // A given num never overrides the grid's. If the source says "005" where the renumbered
        // table holds "003", that is a fault, because the schedule would otherwise differ silently
        // from its source.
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
    // Keeps substr's start from wrapping below zero for a shorter name.
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    // toupper is undefined for negative values other than EOF, which bytes of UTF-8 can be where
    // char is signed; hence the cast.
    for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return end == ".DOV";
}

}  // namespace

// Nothing is written until the source has been read, placed and checked in full. Both readers only
// fill faults, and this is the one place that turns them into an error.
int Import(const TCommandArgs& args) {
    const std::string& source = args.Operands[0];
    const std::string& target = args.Operands[1];
    // Tested before the source is read, so a wrong target name does not first wait for standard
    // input.
    if (!EndsWithDov(target)) throw TUsageError("the schedule to write must be a NAME.DOV file, not '" + target + "'");
    const std::string text = ReadSource(source);
    const size_t first = text.find_first_not_of(" \t\r\n");
    // The first character that is not blank decides, not the file's name. "[" counts as JSON too,
    // so that a bare list gets the JSON reader's fault and not one about a CSV header.
    const bool json = first != std::string::npos && (text[first] == '{' || text[first] == '[');

    std::vector<TScheduleFault> faults;
    const std::vector<TSourceEntry> entries = json ? JsonEntries(text, faults) : CsvEntries(text, faults);
    // Placing starts only from a source without faults, as missing entries would shift the
    // numbering and raise faults that are not the source's own.
    if (faults.empty()) PlaceEntries(entries, faults);
    const std::string shown = source == "-" ? "standard input" : source;
    if (!faults.empty()) {
        std::stable_sort(faults.begin(), faults.end(),
                         [](const TScheduleFault& a, const TScheduleFault& b) { return a.Line < b.Line; });
        throw TCommandError("faults",
                            shown + ": " + std::to_string(faults.size()) + (faults.size() == 1 ? " fault" : " faults") +
                                "; " + target + " was not written",
                            ExitBadInput, faults);
    }
    // Takes only the name: what is saved is the shared Prg table as PlaceEntries left it.
    unit_File::WritePrgFile(unit_File::Utf8ToText(target));

    // Every entry has passed dov check's rules, so none is of another type.
    const TPrgTypeCounts counts = PrgTypeCounts();
    int total = 0;
    // Adds up the listed types only.
    for (const unit_File::TPrgType& type : unit_File::PrgTypes) total += counts[static_cast<size_t>(type.Index)];
    if (args.Flag("--json")) {
        PrintJson(*args.Out, {{"file", target},
                   {"source", source},
                   {"entries", total},
                   {"counts", PrgTypeCountsJson(counts)}});
    } else {
        PrintRaw(*args.Out, target + ": " + std::to_string(total) + (total == 1 ? " entry" : " entries") + " (" +
                 PrgTypeCountsText(counts) + ") from " + shown + "\n");
    }
    return ExitOK;
}

}  // namespace dov
