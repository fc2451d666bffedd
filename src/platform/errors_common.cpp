// Failures the platform describes itself: one code per kind, its latest text
// kept per thread.
#include <map>

#include "platform/errors.h"

namespace platform {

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
