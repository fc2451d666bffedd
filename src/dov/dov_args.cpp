// dov: what the commands share to read their arguments and to print texts.
#include "dov/dov.h"

#include <algorithm>

#include "unit_File.h"

namespace dov {

// The pointer leads into Options itself, so it holds only while this object lives and Options is
// unchanged.
const std::string* TCommandArgs::Option(const std::string& name) const {
    for (const auto& [key, value] : Options)
        if (key == name) return &value;
    return nullptr;
}

bool TCommandArgs::Flag(const std::string& name) const {
    return std::find(Flags.begin(), Flags.end(), name) != Flags.end();
}

unit_Transfer::TStation StationOption(const std::string& text) {
    try {
        return unit_Transfer::StationFromText(unit_File::Utf8ToText(text));
    } catch (const unit_File::EConvertError& e) {
        // Turns the conversion error into a usage fault, keeping its text.
        throw TUsageError(e.what());
    }
}

void LoadSchedule(const std::string& file) {
    // The read must come first: the check takes no argument and works on the table just loaded.
    // When it throws, that table stays loaded.
    unit_File::ReadPrgFile(unit_File::Utf8ToText(file));
    try {
        unit_Transfer::CheckPrgEncodable();
    } catch (const unit_Transfer::TFrameEncodeError& e) {
        throw TFileEntryError(file, e);
    }
}

std::vector<uint16_t> StationListOption(const std::string& text) {
    std::vector<uint16_t> stations;
    // One mark per 16-bit address, 0000 to FFFF, so a repeat is found across single stations and
    // ranges alike.
    std::vector<bool> listed(0x10000, false);
    const auto value = [&text](const std::string& item) {
        if (item.empty()) throw TUsageError("'" + text + "' holds an empty station address");
        // Called only for its check: it throws unless the item is a station address, so the
        // conversion below can ignore its result and the cast loses nothing.
        StationOption(item);
        int32_t number = 0;
        unit_File::TryStrToInt(u"$" + unit_File::Utf8ToText(item), number);
        return static_cast<uint16_t>(number);
    };
    // "0001,0010-0012" gives 0001, then 0010, 0011 and 0012. A trailing comma leaves an empty last
    // item, which is refused.
    for (size_t from = 0;;) {
        const size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const size_t dash = item.find('-');
        const uint16_t first = value(item.substr(0, dash));
        const uint16_t last = dash == std::string::npos ? first : value(item.substr(dash + 1));
        if (last < first) throw TUsageError("the range '" + item + "' runs backwards");
        // The counter is wider than an address: a 16-bit one would wrap from FFFF to 0 and never
        // pass a last of FFFF.
        for (uint32_t s = first; s <= last; ++s) {
            if (listed[s])
                throw TUsageError("station " + unit_File::HexText(s, 4) + " is listed more than once in '" + text +
                                  "'");
            listed[s] = true;
            stations.push_back(static_cast<uint16_t>(s));
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return stations;
}

void EntryWordParts(uint32_t word, std::string& type, std::string& time) {
    const std::string described = unit_Transfer::DescribeEntryWord(word);
    type.clear();
    time.clear();
    // Tested before the split, which would otherwise take "word" for the type.
    if (described.rfind("word ", 0) == 0) {
        time = described;
        return;
    }
    const size_t space = described.find(' ');
    type = described.substr(0, space);
    if (space != std::string::npos) time = described.substr(space + 1);
}

std::string Printable(const std::u16string& text) { return unit_File::PrintableText(text); }
std::string Printable(const std::string& utf8) { return Printable(unit_File::Utf8ToText(utf8)); }

namespace {

// Display width of a cell: its characters, close enough for the texts a schedule holds.
size_t Width(const std::string& utf8) {
    size_t width = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte "é" counts as one.
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    return width;
}

// The cell as the table shows it: whole, or cut with a visible mark.
std::string CellText(const std::string& utf8, size_t limit) {
    if (Width(utf8) <= limit) return utf8;
    size_t at = 0;
    // Stops at the first byte of character number limit, so no character is split: with a limit of
    // 24, 30 characters become 23 and the mark.
    for (size_t kept = 0; at < utf8.size(); ++at)
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && kept++ == limit - 1) break;
    return utf8.substr(0, at) + "\u2026";
}

}  // namespace

std::string TableText(const std::vector<std::vector<std::string>>& rawRows, size_t cellLimit) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(rawRows.size());
    for (const auto& raw : rawRows) {
        rows.emplace_back();
        for (const auto& cell : raw) rows.back().push_back(CellText(cell, cellLimit));
    }
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; a column first met here starts at width 0.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
    }
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            out += row[c];
            // Cannot go below zero, since the widths were measured on these same cut cells.
            out.append(widths[c] - Width(row[c]) + 2, ' ');
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        // Added after the trimming, it also stops the next row's trimming from reaching back into
        // this one.
        out += '\n';
    }
    return out;
}


}  // namespace dov
