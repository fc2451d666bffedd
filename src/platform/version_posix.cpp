// Version information without a version resource: the compiled-in table (the
// values of the Windows resource, from the build's dov_version.h),
// packed into one block of data and queried by sub-block path as VerQueryValueW does.
#include "platform/version.h"

#include <cstring>

#include "dov_version.h"
#include "platform/errors.h"
#include "platform/version_table.h"

namespace platform {

namespace {

// Size and copy calls each pack the table in use afresh, so the table must not change between them
// or the size may no longer fit. The query walks only the caller's block and hands out pointers
// into it, valid as long as that block lives. Failures return 0 or false and leave their code
// through SetLastError.
const TVersionTable& Table() { return VersionTableInUse() ? *VersionTableInUse() : BuiltInVersionTable(); }

// Layout of the block (all values 16-bit aligned):
//   u32 magic, u32 translation count, the translations (u16 language, u16 code page),
//   u32 string count, then per string: u32 key length, key, u32 value length, value, NUL.
constexpr uint32_t Magic = 0x56455253;  // "VERS"

// Copied bytewise because the position may be only 2-byte aligned: a text with an odd number of
// characters shifts everything after it by two bytes.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    const auto at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    const auto at = out.size();
    out.resize(at + 2);
    std::memcpy(out.data() + at, &v, 2);
}
void PutText(std::vector<uint8_t>& out, const std::u16string& text, bool terminated) {
    // The length counts UTF-16 units and leaves out the NUL even when one is written, so a reader
    // adds it back.
    PutU32(out, static_cast<uint32_t>(text.size()));
    for (const char16_t c : text) PutU16(out, c);
    if (terminated) PutU16(out, 0);
}

// An empty table packs to 12 bytes, the magic and two counts. A 10-character key with a
// 3-character value adds 4 + 20 + 4 + 8 = 36.
std::vector<uint8_t> Pack(const TVersionTable& table) {
    std::vector<uint8_t> out;
    PutU32(out, Magic);
    PutU32(out, static_cast<uint32_t>(table.Translations.size()));
    for (const auto& [language, codePage] : table.Translations) {
        PutU16(out, language);
        PutU16(out, codePage);
    }
    PutU32(out, static_cast<uint32_t>(table.Strings.size()));
    for (const auto& [key, value] : table.Strings) {
        PutText(out, key, false);
        PutText(out, value, true);
    }
    return out;
}

uint32_t GetU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Sub-block paths match ignoring ASCII letter case and a trailing "\", as on Windows.
std::u16string KeyOf(std::u16string path) {
    while (path.size() > 1 && path.back() == u'\\') path.pop_back();
    for (auto& c : path)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return path;
}

}  // namespace

const TVersionTable& BuiltInVersionTable() {
    // Built on the first call and kept until the program ends. The pair 0409/04E4 has to agree
    // with the "040904E4" in the keys, or a path formed from the translation finds nothing. The
    // u"" prefix turns the narrow literals of the macros into UTF-16.
    static const TVersionTable table{
        true,
        {{0x0409, 0x04E4}},
        {
            {u"\\StringFileInfo\\040904E4\\CompanyName", u"" DOV_COMPANY_NAME},
            {u"\\StringFileInfo\\040904E4\\FileDescription", u"" DOV_FILE_DESCRIPTION},
            {u"\\StringFileInfo\\040904E4\\FileVersion", u"" DOV_VERSION_TEXT},
            {u"\\StringFileInfo\\040904E4\\InternalName", u"VAZ_EZ"},
            {u"\\StringFileInfo\\040904E4\\LegalCopyright", u"" DOV_LEGAL_COPYRIGHT},
            {u"\\StringFileInfo\\040904E4\\OriginalFilename", u"VAZ_EZ.exe"},
            {u"\\StringFileInfo\\040904E4\\ProductName", u"" DOV_PRODUCT_NAME},
            {u"\\StringFileInfo\\040904E4\\ProductVersion", u"" DOV_VERSION_TEXT},
        },
    };
    return table;
}

// Returns the pointer itself by reference, so callers assign to it. The table assigned is not
// owned here and must outlive its use.
const TVersionTable*& VersionTableInUse() {
    static const TVersionTable* table = nullptr;
    return table;
}

uint32_t GetFileVersionInfoSize(const std::u16string&) {
    if (!Table().Present) {
        SetLastError(VersionErrorResourceTypeNotFound);
        return 0;
    }
    return static_cast<uint32_t>(Pack(Table()).size());
}

bool GetFileVersionInfo(const std::u16string&, uint32_t size, void* data) {
    if (!Table().Present) {
        SetLastError(VersionErrorResourceTypeNotFound);
        return false;
    }
    const auto packed = Pack(Table());
    // A larger buffer is accepted and its tail left untouched; a shorter one receives nothing.
    if (size < packed.size() || data == nullptr) {
        SetLastError(ShortBufferError());
        return false;
    }
    std::memcpy(data, packed.data(), packed.size());
    return true;
}

// Expects a block filled by GetFileVersionInfo, as the counts and lengths inside it steer the
// walk. On failure *value and *length keep their old contents.
bool VerQueryValue(const void* data, const std::u16string& subBlock, const void** value, uint32_t* length) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (p == nullptr || GetU32(p) != Magic) {
        SetLastError(VersionErrorResourceDataNotFound);
        return false;
    }
    const std::u16string wanted = KeyOf(subBlock);
    const uint32_t translations = GetU32(p + 4);
    const uint8_t* at = p + 8;
    if (wanted == u"\\VARFILEINFO\\TRANSLATION") {
        // An empty translation table counts as absent, not as a value of length 0. One pair gives
        // a length of 4.
        if (translations == 0) {
            SetLastError(VersionErrorResourceTypeNotFound);
            return false;
        }
        *value = at;
        *length = translations * 4;
        return true;
    }
    // With one pair the string count lies at offset 8 + 4 = 12.
    at += translations * 4;
    const uint32_t strings = GetU32(at);
    at += 4;
    for (uint32_t i = 0; i < strings; ++i) {
        const uint32_t keyLength = GetU32(at);
        std::u16string key(keyLength, u'\0');
        std::memcpy(key.data(), at + 4, keyLength * 2);
        at += 4 + keyLength * 2;
        const uint32_t valueLength = GetU32(at);
        // Both sides go through KeyOf, so table keys may be in mixed case; of duplicate keys the
        // first wins.
        if (KeyOf(key) == wanted) {
            *value = at + 4;
            *length = valueLength + 1;  // characters, the terminating NUL included
            return true;
        }
        // Skips the length, the text and its NUL: "1.0" takes 4 + (3 + 1) * 2 = 12 bytes.
        at += 4 + (valueLength + 1) * 2;
    }
    SetLastError(VersionErrorResourceTypeNotFound);
    return false;
}

}  // namespace platform
