// Decoding that survives a save: runs that do not encode back to themselves
// are kept as bytes.
#include "platform/codepage.h"
#include "platform/codepage_keep.h"
#include "platform/utf8.h"

namespace platform {

namespace {

void KeepAsBytes(std::string_view bytes, std::u16string& out) {
    for (const char b : bytes) out += EscapeByte(static_cast<unsigned char>(b));
}

}  // namespace

std::u16string KeepBytesThatDoNotEncodeBack(std::string_view bytes, std::u16string decoded,
                                            const TDecodeOne& decodeOne) {
    if (TextToAnsi(decoded) == bytes) return decoded;
    std::u16string out;
    // The character before, while it was decoded: the encoder may join it with the next.
    std::string lastBytes;
    std::u16string lastText;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            lastBytes.clear();
            lastText.clear();
            ++i;
            continue;
        }
        std::u16string piece;
        size_t length = decodeOne(bytes.substr(i), piece);
        const std::string_view raw = bytes.substr(i, length == 0 ? 1 : length);
        const bool kept = length == 0 || TextToAnsi(piece) != raw ||
                          (!lastText.empty() && TextToAnsi(lastText + piece) != lastBytes + std::string(raw));
        if (kept) {
            KeepAsBytes(raw, out);
            lastBytes.clear();
            lastText.clear();
        } else {
            out += piece;
            lastBytes = raw;
            lastText = piece;
        }
        i += raw.size();
    }
    if (TextToAnsi(out) == bytes) return out;
    // Longer-range joins: every byte beyond ASCII as it is.
    out.clear();
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) out += static_cast<char16_t>(b);
        else out += EscapeByte(b);
    }
    return out;
}

}  // namespace platform
