// dov's --json output.
#include "dov/dov_json.h"

#include <cstdio>

namespace dov {

std::string JsonText(const TJson& value, int indent) {
    return value.dump(indent, ' ', false, TJson::error_handler_t::replace);
}

void PrintRaw(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void PrintJson(const TJson& document) { PrintRaw(JsonText(document, 2) + "\n"); }

}  // namespace dov
