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

}  // namespace platform
