// dov's --json output: one JSON document on standard output, made with
// nlohmann/json. Keys keep the order they are written in, as the README shows them.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dov/dov.h"

namespace dov {

using TJson = nlohmann::ordered_json;

// The value as JSON text, compact or indented by indent; text that is no
// UTF-8 is written with U+FFFD in its place instead of failing.
std::string JsonText(const TJson& value, int indent = -1);
// A whole document on out, indented, with a line end.
void PrintJson(std::ostream& out, const TJson& document);
// Text written to out as it stands and at once (a streamed document's pieces).
void PrintRaw(std::ostream& out, const std::string& text);

// A JSON source (dov import's, dov site's file) parsed into doc; false with
// the fault "not JSON: ..." at the line where the parser stopped.
bool ParseJsonSource(const std::string& text, TJson& doc, std::vector<TScheduleFault>& faults);
// For each element of the list that is the top level's value of listKey: the
// line where it starts (key "") and the line of each of its keys, so that a
// fault names the line of the source; nlohmann/json keeps no positions.
std::vector<std::map<std::string, int>> JsonListItemLines(const std::string& text, const std::string& listKey);

// Faults as every document lists them: each with line (null for the file as a
// whole), field (null for none) and message.
TJson FaultsJson(const std::vector<TScheduleFault>& faults);
// The counts as dov show and dov import list them: one per PrgTypes name, then "other".
TJson PrgTypeCountsJson(const TPrgTypeCounts& counts);
// A fault as the text output names it: "line 7: ..." or "file: ...", with
// ", field hh" after the line when withField.
std::string FaultText(const TScheduleFault& fault, bool withField = false);

// What a command that could not do its work reports: the one place where an
// exception becomes a kind word, a message and an exit code.
struct TErrorReport {
    std::string Kind;
    std::string Message;
    int Exit = ExitBadInput;
    std::vector<TScheduleFault> Faults;
};
TErrorReport ErrorReportOf(std::exception_ptr error, int trouble);
// {"kind": ..., "message": ..., "exit": N} and, when there are any, "faults".
TJson ErrorJson(const TErrorReport& report);

}  // namespace dov
