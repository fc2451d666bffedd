// dov's --json output: one JSON document on standard output, made with
// nlohmann/json. Keys keep the order they are written in, as the README shows them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace dov {

using TJson = nlohmann::ordered_json;

// The value as JSON text, compact or indented by indent; text that is no
// UTF-8 is written with U+FFFD in its place instead of failing.
std::string JsonText(const TJson& value, int indent = -1);
// A whole document on standard output, indented, with a line end.
void PrintJson(const TJson& document);
// Text written to standard output as it stands (a streamed document's pieces).
void PrintRaw(const std::string& text);

}  // namespace dov
