// UTF-16 <-> UTF-8 for paths, messages and the terminal. Lossless for bytes
// that are not UTF-8: each becomes U+DC80 + byte and is written back as that
// byte, so a file name or argument in another encoding still reaches its file.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);

// A character that stands for one undecodable byte.
inline bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }
inline char16_t EscapeByte(unsigned char b) { return static_cast<char16_t>(0xDC00 + b); }
// text[i] stands for a kept byte, and is not the second half of a character
// beyond U+FFFF, whose low surrogate can fall in the same range (U+1F480 is D83D DC80).
inline bool IsKeptByteAt(std::u16string_view text, size_t i) {
    return IsEscapedByte(text[i]) && !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
}

// Text to 8-bit bytes: ASCII as it is, each kept byte as itself, and every run
// of characters between kept bytes through encodeRun(run, out), which appends
// that run in the target character set.
template <class EncodeRun>
std::string EncodeKeepingBytes(std::u16string_view text, EncodeRun encodeRun) {
    bool plain = true;
    for (const char16_t c : text)
        if (c >= 0x80) {
            plain = false;
            break;
        }
    if (plain) return std::string(text.begin(), text.end());
    std::string out;
    out.reserve(text.size() * 2);
    size_t i = 0;
    while (i < text.size()) {
        if (IsKeptByteAt(text, i)) {
            out += static_cast<char>(text[i] - 0xDC00);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !IsKeptByteAt(text, end)) ++end;
        encodeRun(text.substr(i, end - i), out);
        i = end;
    }
    return out;
}

}  // namespace platform
