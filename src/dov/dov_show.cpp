// dov show: a schedule file's typed entries as the grid shows them after loading.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "unit_File.h"

namespace dov {

namespace {


// Display width of a cell: its characters, close enough for the texts a schedule holds.
size_t Width(const std::string& utf8) {
    size_t width = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

void AppendCell(std::string& out, const std::string& text, size_t width) {
    out += text;
    out.append(width - Width(text) + 2, ' ');
}

}  // namespace

int Show(const TCommandArgs& args) {
    ReadPrgFile(Utf8ToText(args.Operands[0]));
    RenumberPrg();

    std::vector<std::vector<std::string>> rows{{"No.", "Type", "Num", "HH", "MM", "SS", "ms"}};
    int counts[4] = {0, 0, 0, 0};  // PC, SPC, CO, any other type
    for (int i = 1; i <= PrgMax; ++i) {
        const TProgram& e = Prg[i];
        if (e.PCType.empty()) continue;
        rows.push_back({TextToUtf8(FormatNum(i, 3)), Printable(e.PCType), Printable(e.PCNum), Printable(e.HH),
                        Printable(e.MM), Printable(e.SS), Printable(e.ms)});
        ++counts[e.PCType == u"PC" ? 0 : e.PCType == u"SPC" ? 1 : e.PCType == u"CO" ? 2 : 3];
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));

    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) AppendCell(out, row[c], widths[c]);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += '\n';
    }
    const int total = static_cast<int>(rows.size()) - 1;
    out += std::to_string(total) + (total == 1 ? " entry" : " entries") + ": " + std::to_string(counts[0]) + " PC, " +
           std::to_string(counts[1]) + " SPC, " + std::to_string(counts[2]) + " CO";
    if (counts[3] > 0) out += ", " + std::to_string(counts[3]) + " of another type (sent as empty)";
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return ExitOK;
}

}  // namespace dov
