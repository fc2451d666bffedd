// unit_File: the text helpers every unit shares: strict integer conversion,
// zero-padded numbers, UTF-8 for messages and paths, and the OS error exceptions.
#include <iterator>
#include <limits>

#include "platform/errors.h"
#include "platform/utf8.h"
#include "unit_File.h"
#include "unit_File_Internal.h"

namespace unit_File {

// Converts between text and numbers, and turns text and OS errors into messages that can be shown.
// The functions build on each other: StrToInt wraps TryStrToInt and quotes the refused text with
// QuotedText, which shortens it and passes it to PrintableText for escaping. The functions that
// raise OS errors read the last error code before doing anything else. Nothing here keeps state
// between calls.
int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Fills from the right with exactly the number of digits asked for and drops higher ones: 0x1A3
// with 2 digits gives "A3". Zero or fewer digits give an empty string.
std::string HexText(uint32_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out(static_cast<size_t>(digits > 0 ? digits : 0), '0');
    for (size_t i = out.size(); i-- > 0; value >>= 4) out[i] = hex[value & 0xF];
    return out;
}

// Accepts an optional sign, then decimal digits or $ and hexadecimal digits, with no blanks
// anywhere. The result is written only on success, so a caller's value survives a refusal.
bool TryStrToInt(std::u16string_view text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i < text.size() && text[i] == u'$') {
        // Hexadecimal: the digits are the 32 bits of the value.
        ++i;
        if (i == text.size()) return false;
        uint64_t bits = 0;
        for (; i < text.size(); ++i) {
            const int d = HexDigitValue(text[i]);
            if (d < 0) return false;
            bits = bits * 16 + static_cast<uint64_t>(d);
            // Tested after each digit, so the 64-bit sum cannot overflow however long the text is.
            // Leading zeros do no harm.
            if (bits > 0xFFFFFFFFu) return false;
        }
        uint32_t word = static_cast<uint32_t>(bits);
        // Negates modulo 2^32: "$FFFFFFFF" and "-$1" both give -1.
        if (negative) word = 0u - word;
        value = static_cast<int32_t>(word);
        return true;
    }
    // Refuses empty text and a lone sign.
    if (i == text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        magnitude = magnitude * 10 + (text[i] - u'0');
        // Lets 2147483648 through, one more than the largest positive value, because "-2147483648"
        // is valid; the test after the loop refuses it without the minus sign.
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

std::string PrintableText(std::string_view utf8) { return PrintableText(Utf8ToText(utf8)); }

std::string PrintableText(std::u16string_view text) {
    std::string out;
    // Start of the run not yet copied. Runs are converted whole, so the two halves of a character
    // beyond U+FFFF reach TextToUtf8 together.
    size_t plainFrom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool kept = platform::IsKeptByteAt(text, i);
        // C0, DEL and C1 (U+0080 to U+009F, which code page 1252's undefined bytes
        // become) are shown as codes.
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control && !kept) continue;
        out += TextToUtf8(text.substr(plainFrom, i - plainFrom));
        if (c == u'\r') out += "\\r";
        else if (c == u'\n') out += "\\n";
        else if (c == u'\t') out += "\\t";
        else out += "\\x" + HexText(kept ? c - 0xDC00 : c, 2);
        plainFrom = i + 1;
    }
    out += TextToUtf8(text.substr(plainFrom));
    return out;
}

// Empty text stays empty, so a missing message does not turn into a lone full stop.
std::u16string WithFullStop(std::u16string text) {
    if (!text.empty() && text.back() != u'.' && text.back() != u'!' && text.back() != u'?') text += u'.';
    return text;
}

std::string QuotedText(std::u16string_view text) {
    constexpr size_t Shown = 40;
    if (text.size() <= Shown) return "'" + PrintableText(text) + "'";
    // Not between the two halves of a character beyond U+FFFF.
    const size_t cut = text[Shown - 1] >= 0xD800 && text[Shown - 1] <= 0xDBFF ? Shown - 1 : Shown;
    return "'" + PrintableText(text.substr(0, cut)) + "...' (" + std::to_string(text.size()) + " characters)";
}

int32_t StrToInt(std::u16string_view text) {
    int32_t value;
    if (!TryStrToInt(text, value)) throw EConvertError(QuotedText(text) + " is not a valid integer value");
    return value;
}

// The digit count is a minimum and leaves out the sign: 7 with 3 digits gives "007", -5 gives
// "-005" and 1234 stays "1234".
std::u16string FormatNum(int32_t value, int digits) {
    const bool negative = value < 0;
    // Negated as unsigned because the smallest int32_t has no positive counterpart; this way it
    // gives 2147483648.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Digits from the right; the padding comes from the digit count asked for.
    char16_t buffer[16];
    char16_t* at = std::end(buffer);
    // Runs at least once, so zero still yields a digit. Ten digits at most fit the buffer easily.
    do {
        *--at = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const size_t width = static_cast<size_t>(std::end(buffer) - at);
    const size_t padding = digits > 0 && static_cast<size_t>(digits) > width ? static_cast<size_t>(digits) - width : 0;
    std::u16string out;
    out.reserve((negative ? 1 : 0) + padding + width);
    if (negative) out += u'-';
    out.append(padding, u'0');
    out.append(at, width);
    return out;
}

std::string TextToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::u16string Utf8ToText(std::string_view text) { return platform::Utf8ToUtf16(text); }

void RaiseLastOSError() {
    const uint32_t code = platform::LastError();
    // With no error code set there is no system message to look up, so a general text is used.
    if (code == 0) throw EOSError(0, "A call to an OS function failed");
    throw EOSError(code, "System Error. Code: " + std::to_string(code) + ".\n" + platform::SysErrorMessage(code));
}

}  // namespace unit_File

namespace unit_File_Internal {

void RaiseFileError(const char* action, const std::u16string& path) {
    // Read first, as building the message could change the last error. The path goes through
    // PrintableText, so control characters in it appear as codes.
    const uint32_t code = platform::LastError();
    throw unit_File::EInOutError(static_cast<int>(code), std::string(action) + " " + unit_File::PrintableText(path) +
                                                             ": " + platform::SysErrorMessage(code));
}

}  // namespace unit_File_Internal
