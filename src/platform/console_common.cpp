// The part of the console output that is the same everywhere: where a buffer
// of UTF-8 may be cut without splitting a character.
#include "platform/console.h"

namespace platform {

size_t IncompleteUtf8Tail(const std::string& text) {
    // Back over at most three continuation bytes (10xxxxxx) to the lead byte.
    for (size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const size_t length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;  // F8-FF start nothing
        return length > back ? back : 0;
    }
    return 0;  // only continuation bytes: nothing to wait for
}

}  // namespace platform
