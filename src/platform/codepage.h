// Conversion between UTF-16 text and the system's ANSI code page (on Linux the
// locale's character set). Decoding is lossless: a byte that is not valid in the
// code page becomes U+DC80 + byte, and encoding turns it back into that byte.
// A character the code page cannot hold is written as "?".
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string AnsiToText(std::string_view bytes);
std::string TextToAnsi(std::u16string_view text);

}  // namespace platform
