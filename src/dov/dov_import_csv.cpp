// dov import's CSV reader, for CSV as spreadsheets write it: the header in any
// case (also the table dov show prints, "No."), "," or ";" or a tab between
// the fields (or the separator an Excel "sep=" line names), fields in double
// quotes, lines ended by CR LF, LF or CR, numbers without their leading zeros,
// and empty columns and rows after the table.
#include <algorithm>

#include "dov/dov_import.h"
#include "unit_File.h"

namespace dov {

namespace {

// The lines of the text with the number of each: ended by CR LF, LF or a CR
// alone (what each system's spreadsheets write).
std::vector<std::pair<int, std::string>> CsvLines(const std::string& text) {
    std::vector<std::pair<int, std::string>> lines;
    int number = 0;
    for (size_t from = 0; from < text.size();) {
        const size_t end = text.find_first_of("\r\n", from);
        lines.emplace_back(++number, text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// The fields of one CSV line: separated by sep, a field in double quotes may
// hold sep and "" for a quote. False when a quote is left open.
bool CsvFields(const std::string& line, char sep, std::vector<std::string>& fields) {
    fields.assign(1, "");
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"') fields.back() += line[++i];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == sep) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

// The separator of a header line: the first of ",", ";" and a tab it holds
// outside quotes (";" where a spreadsheet's decimal mark is the comma).
char HeaderSeparator(const std::string& line) {
    for (const char sep : {',', ';', '\t'}) {
        bool quoted = false;
        for (const char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == sep && !quoted) return sep;
        }
    }
    return ',';
}

// A header cell as a column name: blanks around it and a full stop after it
// gone, in lower case ("No." of dov show's table is "no").
std::string ColumnName(std::string cell) {
    const size_t first = cell.find_first_not_of(" \t");
    cell = first == std::string::npos ? std::string() : cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
    if (!cell.empty() && cell.back() == '.') cell.pop_back();
    for (char& c : cell) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return cell;
}

bool AllEmpty(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.empty(); });
}

// A number whose leading zeros a spreadsheet dropped, given them back: a time
// field of one digit ("6" is 06), a num of one or two ("1" is 001).
std::string WithLeadingZeros(const std::string& name, const std::string& value) {
    const size_t digits = name == "num" ? 3 : name == "hh" || name == "mm" || name == "ss" || name == "ms" ? 2 : 0;
    if (value.empty() || value.size() >= digits || value.find_first_not_of("0123456789") != std::string::npos)
        return value;
    return std::string(digits - value.size(), '0') + value;
}

struct THeader {
    char Separator = ',';
    std::vector<std::string> Names;  // per column; "" for a column without a name
    std::map<std::string, size_t> Column;
};

// The header line's columns; its faults when a column is unknown, given twice or missing.
void ReadHeader(const std::vector<std::string>& fields, int number, THeader& header, std::vector<TScheduleFault>& faults) {
    for (size_t k = 0; k < fields.size(); ++k) {
        const std::string name = ColumnName(fields[k]);
        header.Names.push_back(name);
        if (name.empty()) continue;  // a column the spreadsheet left empty
        if (std::find(std::begin(SourceColumns), std::end(SourceColumns), name) == std::end(SourceColumns))
            faults.push_back({number, unit_File::PrintableText(name), "unknown column '" + unit_File::PrintableText(fields[k]) +
                                                "'; the columns are no, type, num (optional), hh, mm, ss, ms"});
        else if (!header.Column.emplace(name, k).second)
            faults.push_back({number, name, "column '" + name + "' is given twice"});
    }
    for (const char* name : SourceColumns)
        if (std::string(name) != "num" && !header.Column.count(name))
            faults.push_back({number, name, std::string("the header has no column '") + name +
                                                "' (it needs no,type,hh,mm,ss,ms; num is optional)"});
}

// Why a row does not fit the header, "" when it does: a field more than the
// header has columns, or one under no column's name, may only be empty.
std::string RowFault(const std::vector<std::string>& fields, const THeader& header) {
    if (fields.size() < header.Names.size())
        return std::to_string(fields.size()) + " fields, but the header has " + std::to_string(header.Names.size());
    for (size_t k = 0; k < fields.size(); ++k)
        if (!fields[k].empty() && (k >= header.Names.size() || header.Names[k].empty()))
            return "field " + std::to_string(k + 1) + " holds '" + unit_File::PrintableText(fields[k]) +
                   "', but the header names no column there";
    return {};
}

}  // namespace

std::vector<TSourceEntry> CsvEntries(const std::string& text, std::vector<TScheduleFault>& faults) {
    std::vector<TSourceEntry> entries;
    THeader header;
    bool haveHeader = false, haveSeparator = false;
    for (const auto& [number, line] : CsvLines(text)) {
        if (line.empty()) continue;
        // Excel's first line may name the separator: "sep=;".
        if (!haveHeader && !haveSeparator && line.size() == 5 && ColumnName(line.substr(0, 4)) == "sep=") {
            header.Separator = line[4];
            haveSeparator = true;
            continue;
        }
        if (!haveHeader && !haveSeparator) header.Separator = HeaderSeparator(line);
        std::vector<std::string> fields;
        if (!CsvFields(line, header.Separator, fields)) {
            faults.push_back({number, "", "a quoted field is not closed"});
            continue;
        }
        if (AllEmpty(fields)) continue;  // a row a spreadsheet left empty
        if (!haveHeader) {
            haveHeader = true;
            ReadHeader(fields, number, header, faults);
            if (!faults.empty()) return entries;
            continue;
        }
        if (const std::string fault = RowFault(fields, header); !fault.empty()) {
            faults.push_back({number, "", fault});
            continue;
        }
        TSourceEntry e;
        e.Line = number;
        const std::string no = fields[header.Column.at("no")];
        if (!EntryNumber(no, e.No)) {
            faults.push_back({number, "no", "'" + unit_File::PrintableText(no) + "' is not an entry number from 1 to 255"});
            continue;
        }
        TakeFields(e, [&](const char* name) {
            const auto found = header.Column.find(name);
            if (found == header.Column.end()) return std::u16string();
            return unit_File::Utf8ToText(WithLeadingZeros(name, fields[found->second]));
        });
        entries.push_back(std::move(e));
    }
    if (!haveHeader) faults.push_back({0, "", "no header line: a CSV source starts with no,type,hh,mm,ss,ms"});
    return entries;
}

}  // namespace dov
