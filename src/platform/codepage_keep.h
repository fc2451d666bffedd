// What the two code page files share: decoding that keeps, as the bytes they
// are, the runs that would not encode back to themselves.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Decodes one character at the start of rest (its shortest valid sequence)
// into piece; the bytes it took, or 0 when none is valid there.
using TDecodeOne = std::function<size_t(std::string_view rest, std::u16string& piece)>;

// The text of bytes when decoded is the lenient decoding (invalid bytes kept),
// unless some character does not encode back to the bytes it came from (a
// character with two byte forms, or two that the encoder joins into one): then
// each such character's bytes are kept as they are, so that saving the text
// again gives the same bytes in every locale.
std::u16string KeepBytesThatDoNotEncodeBack(std::string_view bytes, std::u16string decoded,
                                            const TDecodeOne& decodeOne);

}  // namespace platform
