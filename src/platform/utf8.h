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

}  // namespace platform
