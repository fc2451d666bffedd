// dov's --json output.
#include "dov/dov_json.h"

#include <charconv>
#include <ostream>

#include "unit_File.h"

namespace dov {

// The replace handler puts a substitute character where a string is not valid UTF-8; by default
// dump throws, which would lose a fault message that quotes the source.
std::string JsonText(const TJson& value, int indent) {
    return value.dump(indent, ' ', false, TJson::error_handler_t::replace);
}

void PrintRaw(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

void PrintJson(std::ostream& out, const TJson& document) { PrintRaw(out, JsonText(document, 2) + "\n"); }

namespace {

// Counts the line ends before offset, so a line end at offset itself still belongs to the line it
// closes. An offset past the end gives the last line.
int LineAt(const std::string& text, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

// The string that starts at text[i] (its opening quote), i left on its
// closing quote; whether it is a key (a ':' follows it).
bool JsonStringAt(const std::string& text, size_t& i, std::string& s) {
    s.clear();
    for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the character after a backslash, so that an escaped quote does not end the
        // string.
        if (text[i] == '\\') ++i;
        else s += text[i];
    }
    // Looks ahead without moving i: the caller's own ++i then goes on just after the closing
    // quote. Blanks may stand between a key and its colon.
    size_t j = i + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
    return j < text.size() && text[j] == ':';
}

// Whether a JSON number is too large for any value (1e309): a parser makes it
// infinite. A number too small to tell from 0 (1e-400) is 0 and fine.
bool NumberOverflows(const std::string& token) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // from_chars gives the same error for too large and too small and leaves value alone, so the
    // text of the number has to tell which it was.
    if (error != std::errc::result_out_of_range) return false;
    const size_t e = token.find_first_of("eE");
    // With an exponent its sign decides: 1e309 is too large, 1e-400 too small.
    if (e != std::string::npos) return e + 1 >= token.size() || token[e + 1] != '-';
    // Without one, a digit other than 0 before the point means too large. For a long whole number
    // find gives npos, which is greater than any position; for 0.00…01 the first such digit comes
    // after the point.
    return token.find_first_of("123456789") < token.find('.');
}

// What nlohmann/json keeps no trace of, found by walking the text once more:
// a key given twice in one object (the parser keeps the last) and numbers out
// of range, each with its line.
struct TJsonKeyFaults {
    // Kept apart because ParseJsonSource reports them in different cases: Overflows when the
    // parser refused a number, Twice after it accepted the text.
    std::vector<TScheduleFault> Twice, Overflows;

    explicit TJsonKeyFaults(const std::string& text) {
        int line = 1;
        std::string lastKey;
        // One map for each nesting level, so the same key in two entries is no repeat, while twice
        // within one entry is.
        std::vector<std::map<std::string, int>> keys;  // per open object or array: its keys and their lines
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\n') ++line;
            if (c == '"') {
                std::string s;
                if (JsonStringAt(text, i, s)) {
                    lastKey = s;
                    // emplace leaves an existing key's line alone, so the message below can still
                    // name the first one.
                    if (!keys.empty() && !keys.back().emplace(s, line).second)
                        Twice.push_back({line, unit_File::PrintableText(s),
                                         "key '" + unit_File::PrintableText(s) + "' is given twice (first on line " +
                                             std::to_string(keys.back()[s]) + ")"});
                }
                // Strings are passed over whole; digits and brackets inside them must not count as
                // numbers or nesting.
                continue;
            }
            if (c == '-' || (c >= '0' && c <= '9')) {
                const size_t end = text.find_first_not_of("+-0123456789.eE", i);
                const std::string token = text.substr(i, end - i);
                if (NumberOverflows(token))
                    Overflows.push_back({line, unit_File::PrintableText(lastKey),
                                         "the number " + unit_File::PrintableText(token) +
                                             " is out of range (no field holds a number that large)"});
                // Stops on the token's last character, as the loop's ++i takes the next step. The
                // character after the number may be a bracket or a line end that still has to be
                // seen.
                i = (end == std::string::npos ? text.size() : end) - 1;
            } else if (c == '{' || c == '[') {
                keys.emplace_back();
            } else if ((c == '}' || c == ']') && !keys.empty()) {
                // The guard on keys matters because this walk also runs on text the parser gave up
                // on, whose brackets need not match.
                keys.pop_back();
            }
        }
    }
};

}  // namespace

bool ParseJsonSource(const std::string& text, TJson& doc, std::vector<TScheduleFault>& faults) {
    try {
        doc = TJson::parse(text);
    } catch (const TJson::parse_error& e) {
        const std::string what = e.what();
        const size_t colon = what.rfind(": ");
        // The parser counts bytes from 1 and LineAt from 0; byte 0 is kept from wrapping below
        // zero.
        faults.push_back({LineAt(text, e.byte > 0 ? e.byte - 1 : 0), "",
                          "not JSON: " + unit_File::PrintableText(colon == std::string::npos ? what : what.substr(colon + 2))});
        return false;
    } catch (const TJson::out_of_range&) {
        // The parser stops at the first number it cannot hold; the walk finds the others too, with
        // their lines. The general fault stands in only when the walk finds none.
        const TJsonKeyFaults found(text);
        if (found.Overflows.empty()) faults.push_back({0, "", "a number is out of range"});
        faults.insert(faults.end(), found.Overflows.begin(), found.Overflows.end());
        return false;
    }
    // A repeated key is no error to the parser, so the text is walked again even after it parsed.
    // On false, doc may be filled already but must not be used.
    const TJsonKeyFaults found(text);
    faults.insert(faults.end(), found.Twice.begin(), found.Twice.end());
    return found.Twice.empty();
}

// Gives one map for each element of the list, in order, with the element's own line under "". For
// {"entries":[{"no":1},5]} that is two maps, the first also holding "no". The text must have
// parsed before, as brackets are only counted here.
std::vector<std::map<std::string, int>> JsonListItemLines(const std::string& text, const std::string& listKey) {
    std::vector<std::map<std::string, int>> found;
    int line = 1, depth = 0;
    bool inList = false;       // inside the array that is the value of the top level's listKey
    bool elementDue = false;   // the next value in it starts an element (of any kind, so that none is skipped)
    std::string lastKey;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        // Tested before the bracket below raises depth, while the walk still stands in the list
        // itself. "]" is excluded so that an empty list yields no element.
        if (inList && depth == 2 && elementDue && c != ']') {
            found.push_back({{"", line}});
            elementDue = false;
        }
        if (c == '"') {
            std::string s;
            if (JsonStringAt(text, i, s)) {
                lastKey = s;
                // Depth 3 holds the keys of the element itself; those of objects nested deeper are
                // left out.
                if (inList && depth == 3 && !found.empty()) found.back().emplace(s, line);
            }
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            // Depth 2 is reached only by a value of the top level, so a list of the same name
            // further down does not count.
            if (c == '[' && depth == 2 && lastKey == listKey) inList = elementDue = true;
        } else if (c == '}' || c == ']') {
            // Must come before depth is lowered, or the end of the list would be missed.
            if (c == ']' && depth == 2) inList = false;
            --depth;
        } else if (c == ',' && inList && depth == 2) {
            elementDue = true;
        }
    }
    return found;
}

TJson PrgTypeCountsJson(const TPrgTypeCounts& counts) {
    TJson json = TJson::object();
    for (const unit_File::TPrgType& type : unit_File::PrgTypes)
        json[type.Name] = counts[static_cast<size_t>(type.Index)];
    // The slot after the last listed type counts entries of no listed type.
    json["other"] = counts[unit_File::PrgTypeCount];
    return json;
}

TJson FaultsJson(const std::vector<TScheduleFault>& faults) {
    TJson list = TJson::array();
    for (const auto& f : faults)
        list.push_back({{"line", f.Line > 0 ? TJson(f.Line) : TJson()},
                        {"field", f.Field.empty() ? TJson() : TJson(f.Field)},
                        {"message", f.Message}});
    return list;
}

std::string FaultText(const TScheduleFault& fault, bool withField) {
    std::string where = fault.Line > 0 ? "line " + std::to_string(fault.Line) : "file";
    if (withField && !fault.Field.empty()) where += ", field " + fault.Field;
    return where + ": " + fault.Message;
}

// Rethrows the error to sort it by type. error must hold an exception, and one that is none of the
// types below passes on to the caller.
TErrorReport ErrorReportOf(std::exception_ptr error, int trouble) {
    TErrorReport report;
    // Set first, because most handlers fill in only kind and message and leave the exit code at
    // trouble.
    report.Exit = trouble;
    try {
        std::rethrow_exception(error);
    } catch (const TCommandError& e) {
        // A command error may bring its own exit code; 0 would look like success, so trouble takes
        // its place.
        report = {e.Kind, e.what(), e.Exit != 0 ? e.Exit : trouble, e.Faults};
    } catch (const TUsageError& e) {
        report.Kind = "usage";
        report.Message = e.what();
    } catch (const TFileEntryError& e) {
        report.Kind = "entry";
        report.Message = unit_File::PrintableText(e.File) + ": " + e.what();
    } catch (const unit_File::EInOutError& e) {
        report.Kind = "file";
        report.Message = e.what();
    } catch (const unit_File::EConvertError& e) {
        report.Kind = "entry";
        report.Message = e.what();
    } catch (const std::exception& e) {
        // Handlers are tried in order, so the general one must stay last or it would take errors
        // meant for a more exact kind.
        report.Kind = "error";
        report.Message = e.what();
    }
    return report;
}

TJson ErrorJson(const TErrorReport& report) {
    TJson error{{"kind", report.Kind}, {"message", report.Message}, {"exit", report.Exit}};
    if (!report.Faults.empty()) error["faults"] = FaultsJson(report.Faults);
    return error;
}

}  // namespace dov
