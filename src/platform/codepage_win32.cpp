// The ANSI code page on Windows: CP_ACP through MultiByteToWideChar and
// WideCharToMultiByte. Bytes the code page does not accept are kept as
// U+DC80 + byte and written back unchanged; characters it cannot hold become "?".
#include "platform/codepage.h"

#include <windows.h>

#include "platform/codepage_keep.h"
#include "platform/utf8.h"

namespace platform {

namespace {

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Decodes bytes strictly: false when any of them is not valid in the code page.
bool DecodeStrict(std::string_view bytes, std::u16string& out) {
    out.clear();
    if (bytes.empty()) return true;
    const int size = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                 reinterpret_cast<wchar_t*>(out.data()), n) == n;
}

// The longest byte sequence of one character in the code page.
UINT MaxCharSize() {
    CPINFO info{};
    return ::GetCPInfo(CP_ACP, &info) ? info.MaxCharSize : 4;
}

// Encodes a run of characters that holds no kept byte.
void EncodeRun(std::u16string_view run, std::string& out) {
    if (run.empty()) return;
    // Best-fit mappings would turn "ü" into "u" silently; a character the code
    // page lacks is written as "?" instead. UTF-8 takes neither flag nor default.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* defaultChar = utf8 ? nullptr : "?";
    const auto* wide = reinterpret_cast<const wchar_t*>(run.data());
    const int size = static_cast<int>(run.size());
    const int n = ::WideCharToMultiByte(CP_ACP, flags, wide, size, nullptr, 0, defaultChar, nullptr);
    if (n <= 0) {
        out.append(run.size(), '?');
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    ::WideCharToMultiByte(CP_ACP, flags, wide, size, out.data() + at, n, defaultChar, nullptr);
}

}  // namespace

std::u16string AnsiToText(std::string_view bytes) {
    // Every ANSI code page agrees with ASCII below 0x80.
    if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
    // A character with two byte forms decodes alike from both: such bytes are
    // kept, so the file is saved again as it was.
    const auto decodeOne = [](std::string_view rest, std::u16string& piece) {
        const size_t longest = MaxCharSize();
        for (size_t k = 1; k <= longest && k <= rest.size(); ++k)
            if (DecodeStrict(rest.substr(0, k), piece) && !piece.empty()) return k;
        return size_t(0);
    };
    std::u16string out;
    if (DecodeStrict(bytes, out)) return KeepBytesThatDoNotEncodeBack(bytes, std::move(out), decodeOne);

    // Some byte is not valid: take the shortest valid sequence at each place,
    // and keep a byte that starts none as it is.
    out.clear();
    const size_t longest = MaxCharSize();
    std::u16string piece;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t length = 0;
        for (size_t k = 1; k <= longest && i + k <= bytes.size(); ++k)
            if (DecodeStrict(bytes.substr(i, k), piece)) {
                length = k;
                break;
            }
        if (length == 0) {
            out += EscapeByte(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            out += piece;
            i += length;
        }
    }
    return KeepBytesThatDoNotEncodeBack(bytes, std::move(out), decodeOne);
}

std::string TextToAnsi(std::u16string_view text) { return EncodeKeepingBytes(text, EncodeRun); }

}  // namespace platform
