// dov show: a schedule file's typed entries as the grid shows them after loading.
#include "dov/dov.h"
#include "dov/dov_json.h"
#include "unit_File.h"

namespace dov {

namespace {

// A CSV field: as it stands, or in double quotes when it holds a comma, a
// quote or a line end.
std::string CsvField(const std::u16string& text) {
    const std::string utf8 = unit_File::TextToUtf8(text);
    // The search runs on the UTF-8 bytes, which is sound because bytes of a multi-byte character
    // never equal an ASCII comma, quote or line end.
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string out = "\"";
    // A quote inside the field is doubled, so a"b comes out as "a""b".
    for (const char c : utf8) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

// Tallies the entries now in the shared Prg table, so the file has to be loaded first. Entries
// without a type are skipped; one whose type FindPrgType does not know goes to the slot at index
// PrgTypeCount, just past the known types.
TPrgTypeCounts PrgTypeCounts() {
    TPrgTypeCounts counts{};
    for (int i = 1; i <= unit_File::PrgMax; ++i) {
        if (unit_File::Prg[i].PCType.empty()) continue;
        const unit_File::TPrgType* type = unit_File::FindPrgType(unit_File::Prg[i].PCType);
        ++counts[type ? static_cast<size_t>(type->Index) : unit_File::PrgTypeCount];
    }
    return counts;
}

// Walks the known types only and keeps zero counts; the slot for unknown types is left to the
// caller, as Show does below.
std::string PrgTypeCountsText(const TPrgTypeCounts& counts) {
    std::string text;
    for (const unit_File::TPrgType& type : unit_File::PrgTypes)
        text += (text.empty() ? "" : ", ") + std::to_string(counts[static_cast<size_t>(type.Index)]) + " " + type.Name;
    return text;
}

int Show(const TCommandArgs& args) {
    // Checked before the read, so a usage error leaves Prg as it was.
    if (args.Flag("--json") && args.Flag("--csv")) throw TUsageError("--json and --csv exclude each other");
    unit_File::ReadPrgFile(unit_File::Utf8ToText(args.Operands[0]));
    unit_File::RenumberPrg();

    // Row 0 is the heading, hence the JSON loop starts at 1 and the total takes one off.
    std::vector<std::vector<std::string>> rows{{"No.", "Type", "Num", "HH", "MM", "SS", "ms"}};
    for (int i = 1; i <= unit_File::PrgMax; ++i) {
        const unit_File::TProgram& e = unit_File::Prg[i];
        if (e.PCType.empty()) continue;
        rows.push_back({unit_File::TextToUtf8(unit_File::FormatNum(i, 3)), unit_File::PrintableText(e.PCType),
                        unit_File::PrintableText(e.PCNum), unit_File::PrintableText(e.HH),
                        unit_File::PrintableText(e.MM), unit_File::PrintableText(e.SS),
                        unit_File::PrintableText(e.ms)});
    }
    if (args.Flag("--csv")) {
        std::string out = "no,type,num,hh,mm,ss,ms\n";
        // Goes back to Prg instead of using rows: CSV carries the field text itself with its own
        // quoting, not the PrintableText form, and the bare number.
        for (int i = 1; i <= unit_File::PrgMax; ++i) {
            const unit_File::TProgram& e = unit_File::Prg[i];
            if (e.PCType.empty()) continue;
            out += std::to_string(i);
            for (const auto* field : {&e.PCType, &e.PCNum, &e.HH, &e.MM, &e.SS, &e.ms}) out += "," + CsvField(*field);
            out += "\n";
        }
        PrintRaw(*args.Out, out);
        return ExitOK;
    }
    if (args.Flag("--json")) {
        TJson entries = TJson::array();
        for (size_t r = 1; r < rows.size(); ++r) {
            const auto& row = rows[r];
            // The number cell was formatted to width 3; stoi reads it as decimal, so padding in
            // front does not reach the JSON number.
            entries.push_back({{"no", std::stoi(row[0])}, {"type", row[1]}, {"num", row[2]}, {"hh", row[3]},
                               {"mm", row[4]}, {"ss", row[5]}, {"ms", row[6]}});
        }
        PrintJson(*args.Out, {{"file", args.Operands[0]},
                   {"entries", entries},
                   {"counts", PrgTypeCountsJson(PrgTypeCounts())}});
        return ExitOK;
    }
    std::string out = TableText(rows, FieldCellLimit);
    const int total = static_cast<int>(rows.size()) - 1;
    const TPrgTypeCounts counts = PrgTypeCounts();
    out += std::to_string(total) + (total == 1 ? " entry" : " entries") + ": " + PrgTypeCountsText(counts);
    // Mentioned only when there are such entries; they are already part of the total.
    if (counts[unit_File::PrgTypeCount] > 0)
        out += ", " + std::to_string(counts[unit_File::PrgTypeCount]) + " of another type (sent as empty)";
    out += '\n';
    PrintRaw(*args.Out, out);
    return ExitOK;
}

}  // namespace dov
