// The ANSI code page on POSIX: the locale's character set (nl_langinfo(CODESET)),
// converted with iconv. Bytes the character set does not accept are kept as
// U+DC80 + byte and written back unchanged; characters it cannot hold become "?".
#include "platform/codepage.h"

#include <bit>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

#include "platform/codepage_keep.h"
#include "platform/utf8.h"

namespace platform {

namespace {

const char* const NativeUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One iconv descriptor per direction, opened again when the locale's character set changes.
class TConverter {
public:
    TConverter(bool toText) : toText_(toText) {}
    ~TConverter() { Close(); }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // The descriptor for the current character set, reset to its initial state;
    // (iconv_t)-1 when iconv knows no such conversion.
    iconv_t Get() {
        const std::string codeset = nl_langinfo(CODESET);
        if (codeset != codeset_) {
            Close();
            codeset_ = codeset;
            cd_ = toText_ ? iconv_open(NativeUtf16, codeset.c_str()) : iconv_open(codeset.c_str(), NativeUtf16);
        }
        if (cd_ != Invalid()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
    void Close() {
        if (cd_ != Invalid()) iconv_close(cd_);
        cd_ = Invalid();
    }
    bool toText_;
    std::string codeset_;
    iconv_t cd_ = Invalid();
};

thread_local TConverter ToText(true);
thread_local TConverter FromText(false);

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::u16string AnsiToText(std::string_view bytes) {
    // Every character set a POSIX locale may use agrees with ASCII below 0x80.
    if (IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
    const iconv_t cd = ToText.Get();
    if (cd == reinterpret_cast<iconv_t>(-1)) return Utf8ToUtf16(bytes);

    std::u16string out(bytes.size() + 4, u'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    while (inLeft > 0) {
        if (out.size() - used < 8) out.resize(out.size() * 2 + 8);
        char* outPtr = reinterpret_cast<char*>(out.data() + used);
        size_t outLeft = (out.size() - used) * sizeof(char16_t);
        const size_t before = outLeft;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used += (before - outLeft) / sizeof(char16_t);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or an incomplete sequence at the end: keep the byte as it is.
        out[used++] = EscapeByte(static_cast<unsigned char>(*in));
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    // Some character sets have characters with two byte forms (BIG5-HKSCS):
    // such bytes are kept, so the file is saved again as it was.
    return KeepBytesThatDoNotEncodeBack(bytes, std::move(out), [](std::string_view rest, std::u16string& piece) {
        const iconv_t one = ToText.Get();
        for (size_t length = 1; length <= 4 && length <= rest.size(); ++length) {
            iconv(one, nullptr, nullptr, nullptr, nullptr);
            char16_t buffer[8];
            char* in = const_cast<char*>(rest.data());
            size_t inLeft = length;
            char* outPtr = reinterpret_cast<char*>(buffer);
            size_t outLeft = sizeof buffer;
            const size_t r = iconv(one, &in, &inLeft, &outPtr, &outLeft);
            if (r == static_cast<size_t>(-1) && errno == EINVAL) continue;  // incomplete: one byte more
            if (r == static_cast<size_t>(-1)) return size_t(0);
            iconv(one, nullptr, nullptr, &outPtr, &outLeft);
            piece.assign(buffer, static_cast<size_t>(reinterpret_cast<char16_t*>(outPtr) - buffer));
            return piece.empty() ? size_t(0) : length;
        }
        return size_t(0);
    });
}

std::string TextToAnsi(std::u16string_view text) {
    return EncodeKeepingBytes(text, [](std::u16string_view run, std::string& out) {
        const iconv_t cd = FromText.Get();
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            out += Utf16ToUtf8(run);
            return;
        }
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(run.data()));
        size_t inLeft = run.size() * sizeof(char16_t);
        while (inLeft > 0) {
            char buffer[1024];
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
            // A character the character set cannot hold (or a lone surrogate).
            out += '?';
            const char16_t c = *reinterpret_cast<const char16_t*>(in);
            const size_t skip = (c >= 0xD800 && c <= 0xDBFF && inLeft >= 4) ? 4 : 2;
            in += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        // Flush a stateful encoding's shift sequence.
        char buffer[64];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
    });
}

}  // namespace platform
