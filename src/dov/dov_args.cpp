// dov: what the commands share to read their arguments and to print texts.
#include "dov/dov.h"

#include <algorithm>

#include "unit_File.h"

namespace dov {

const std::string* TCommandArgs::Option(const std::string& name) const {
    for (const auto& [key, value] : Options)
        if (key == name) return &value;
    return nullptr;
}

bool TCommandArgs::Flag(const std::string& name) const {
    return std::find(Flags.begin(), Flags.end(), name) != Flags.end();
}

TStation StationOption(const std::string& text) {
    try {
        return StationFromText(Utf8ToText(text));
    } catch (const EConvertError& e) {
        throw TUsageError(e.what());
    }
}

std::string Printable(const std::u16string& text) {
    std::string out;
    const auto hex = [&out](unsigned byte) { out += "\\x" + HexText(byte, 2); };
    size_t plainFrom = 0;
    const auto flush = [&](size_t upTo) {
        out += TextToUtf8(std::u16string_view(text).substr(plainFrom, upTo - plainFrom));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool kept = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF);
        if (c >= 0x20 && c != 0x7F && !kept) continue;
        flush(i);
        if (c == u'\r') out += "\\r";
        else if (c == u'\n') out += "\\n";
        else if (c == u'\t') out += "\\t";
        else hex(kept ? c - 0xDC00 : c);
        plainFrom = i + 1;
    }
    flush(text.size());
    return out;
}


}  // namespace dov
