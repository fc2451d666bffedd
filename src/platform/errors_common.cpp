// Error codes of our own that both OS files describe the same way: the files
// that are no regular file, and failures the platform describes itself (one
// code per kind, its latest text kept per thread).
#include <map>

#include "platform/errors.h"

namespace platform {

uint32_t NotAFileError(TNotAFile kind) { return static_cast<uint32_t>(kind); }

const char* NotAFileText(uint32_t code) {
    switch (static_cast<TNotAFile>(code)) {
    case TNotAFile::Directory: return "Is a directory";
    case TNotAFile::Fifo: return "Is a FIFO (a named pipe), not a file";
    case TNotAFile::Socket: return "Is a socket, not a file";
    case TNotAFile::Device: return "Is a device, not a file";
    }
    return nullptr;
}

namespace {

// Above every errno value, and with the bit Windows leaves to applications'
// own codes (bit 29), so no system code is ever taken for one of these.
constexpr uint32_t DescribedBase = 0x20000000u | 0x00D0F000u;
constexpr uint32_t DescribedKinds = 16;

std::map<uint32_t, std::string>& Texts() {
    thread_local std::map<uint32_t, std::string> texts;
    return texts;
}

}  // namespace

uint32_t DescribedError(TErrorKind kind, const std::string& text) {
    const uint32_t code = DescribedBase + static_cast<uint32_t>(kind);
    Texts()[code] = text;
    SetLastError(code);
    return code;
}

bool IsDescribedError(uint32_t code) { return code >= DescribedBase && code < DescribedBase + DescribedKinds; }

std::string DescribedErrorText(uint32_t code) {
    const auto found = Texts().find(code);
    return found == Texts().end() ? std::string("the connection failed") : found->second;
}

TErrorKind DescribedErrorKind(uint32_t code) { return static_cast<TErrorKind>(code - DescribedBase); }

}  // namespace platform
