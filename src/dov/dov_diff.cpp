// dov diff: what the device would receive differently from two schedule files,
// entry by entry. The device receives each entry's type and time as one word;
// the numbers within a type it never receives, so they are shown, not compared.

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "unit_File.h"

namespace dov {

namespace {

// One entry as the device receives it, and its number as the grid shows it.
struct TReceived {
    uint32_t Word = 0;
    std::string Type, Num, Time;  // all empty for an empty entry
};

std::vector<TReceived> Received(const std::string& file) {
    LoadSchedule(file);
    unit_File::RenumberPrg();
    std::vector<TReceived> entries(unit_File::PrgMax + 1);
    for (int i = 1; i <= unit_File::PrgMax; ++i) {
        TReceived& r = entries[static_cast<size_t>(i)];
        r.Word = unit_Transfer::PrgEntryWord(unit_File::Prg[i]);
        if (r.Word == 0) continue;
        EntryWordParts(r.Word, r.Type, r.Time);
        // A time out of range that reached the type code: the word says what goes out.
        if (r.Type.empty()) r.Type = unit_File::PrintableText(unit_File::Prg[i].PCType);
        r.Num = unit_File::PrintableText(unit_File::Prg[i].PCNum);
    }
    return entries;
}

std::string Cell(const TReceived& r) {
    if (r.Type.empty()) return "empty";
    std::string text = r.Type;
    for (const std::string* part : {&r.Num, &r.Time})
        if (!part->empty()) text += " " + *part;
    return text;
}

TJson EntryJson(const TReceived& r) {
    return {{"type", r.Type}, {"num", r.Num}, {"time", r.Time}, {"word", unit_File::HexText(r.Word, 8)}};
}

}  // namespace

int Diff(const TCommandArgs& args) {
    const std::string& fileA = args.Operands[0];
    const std::string& fileB = args.Operands[1];
    if (fileA == "-" && fileB == "-") throw TUsageError("standard input ('-') can be only one of A and B");
    const std::vector<TReceived> a = Received(fileA);
    const std::vector<TReceived> b = Received(fileB);
    std::vector<int> differ;
    for (int i = 1; i <= unit_File::PrgMax; ++i)
        if (a[static_cast<size_t>(i)].Word != b[static_cast<size_t>(i)].Word) differ.push_back(i);

    if (args.Flag("--json")) {
        TJson list = TJson::array();
        for (const int i : differ)
            list.push_back({{"no", i}, {"a", EntryJson(a[static_cast<size_t>(i)])}, {"b", EntryJson(b[static_cast<size_t>(i)])}});
        PrintJson(*args.Out, {{"a", fileA}, {"b", fileB}, {"same", differ.empty()}, {"differences", list}});
    } else if (differ.empty()) {
        PrintRaw(*args.Out, unit_File::PrintableText(unit_File::Utf8ToText(fileA)) + " and " +
                                unit_File::PrintableText(unit_File::Utf8ToText(fileB)) +
                                ": the device would receive the same schedule\n");
    } else {
        std::vector<std::vector<std::string>> rows{{"No.", unit_File::PrintableText(unit_File::Utf8ToText(fileA)),
                                                    unit_File::PrintableText(unit_File::Utf8ToText(fileB))}};
        for (const int i : differ)
            rows.push_back({unit_File::TextToUtf8(unit_File::FormatNum(i, 3)), Cell(a[static_cast<size_t>(i)]),
                            Cell(b[static_cast<size_t>(i)])});
        std::string out = TableText(rows);
        out += std::to_string(differ.size()) + " of " + std::to_string(unit_File::PrgMax) + " entries differ\n";
        PrintRaw(*args.Out, out);
    }
    return differ.empty() ? ExitDiffSame : ExitDiffDifferent;
}

}  // namespace dov
