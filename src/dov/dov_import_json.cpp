// dov import's JSON reader: the document dov show --json prints. A key given
// twice in an object and a number no value can hold are faults with their
// line, never settled by the parser's own choice or told in its words.
#include <algorithm>
#include <charconv>
#include <set>

#include "dov/dov_import.h"
#include "dov/dov_json.h"
#include "unit_File.h"

namespace dov {

namespace {

int LineAt(const std::string& text, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

// Whether a JSON number is too large for any value (1e309): a parser makes it
// infinite. A number too small to tell from 0 (1e-400) is 0 and fine.
bool NumberOverflows(const std::string& token) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc::result_out_of_range) return false;
    const size_t e = token.find_first_of("eE");
    if (e != std::string::npos) return e + 1 >= token.size() || token[e + 1] != '-';
    return token.find_first_of("123456789") < token.find('.');
}

// What nlohmann/json keeps no trace of, found by walking the text once more:
// where each element of the entries list starts and the line of each of its
// keys, a key given twice in one object, and numbers out of range.
struct TJsonWalk {
    std::vector<std::map<std::string, int>> EntryLines;
    std::vector<TScheduleFault> Twice, Overflows;

    explicit TJsonWalk(const std::string& text) {
        int line = 1, depth = 0;
        bool inEntries = false;  // inside the array that is the value of the top level's "entries"
        std::string lastKey;
        std::vector<std::map<std::string, int>> keys;  // per open object or array: its keys and their lines
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\n') ++line;
            if (c == '"') {
                std::string s;
                for (++i; i < text.size() && text[i] != '"'; ++i) {
                    if (text[i] == '\\') ++i;
                    else s += text[i];
                }
                size_t j = i + 1;
                while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n')) ++j;
                if (j < text.size() && text[j] == ':') {
                    lastKey = s;
                    if (inEntries && depth == 3 && !EntryLines.empty()) EntryLines.back().emplace(s, line);
                    if (!keys.empty() && !keys.back().emplace(s, line).second)
                        Twice.push_back({line, unit_File::PrintableText(s), "key '" + unit_File::PrintableText(s) + "' is given twice (first on line " +
                                                      std::to_string(keys.back()[s]) + ")"});
                }
                continue;
            }
            if (c == '-' || (c >= '0' && c <= '9')) {
                const size_t end = text.find_first_not_of("+-0123456789.eE", i);
                const std::string token = text.substr(i, end - i);
                if (NumberOverflows(token))
                    Overflows.push_back({line, unit_File::PrintableText(lastKey), "the number " + unit_File::PrintableText(token) +
                                                            " is out of range (no field holds a number that large)"});
                i = (end == std::string::npos ? text.size() : end) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
                keys.emplace_back();
                if (c == '[' && depth == 2 && lastKey == "entries") inEntries = true;
                if (c == '{' && depth == 3 && inEntries) EntryLines.push_back({{"", line}});
            } else if (c == '}' || c == ']') {
                if (c == ']' && depth == 2) inEntries = false;
                --depth;
                if (!keys.empty()) keys.pop_back();
            }
        }
    }
};

// The document, or the faults that keep it from being one.
bool ParseJson(const std::string& text, const TJsonWalk& walk, TJson& doc, std::vector<TScheduleFault>& faults) {
    try {
        doc = TJson::parse(text);
    } catch (const TJson::parse_error& e) {
        const std::string what = e.what();
        const size_t colon = what.rfind(": ");
        faults.push_back({LineAt(text, e.byte > 0 ? e.byte - 1 : 0), "",
                          "not JSON: " + unit_File::PrintableText(colon == std::string::npos ? what : what.substr(colon + 2))});
        return false;
    } catch (const TJson::out_of_range&) {
        faults = walk.Overflows;
        if (faults.empty()) faults.push_back({0, "", "a number is out of range"});
        return false;
    }
    faults = walk.Twice;  // the parser kept the last of the two
    return faults.empty();
}

}  // namespace

std::vector<TSourceEntry> JsonEntries(const std::string& text, std::vector<TScheduleFault>& faults) {
    std::vector<TSourceEntry> entries;
    const TJsonWalk walk(text);
    TJson doc;
    if (!ParseJson(text, walk, doc, faults)) return entries;
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
        if (doc.is_object() && doc.contains("error") && doc["error"].is_object() && doc["error"].contains("message"))
            faults.push_back({0, "error", "the source is an error document: " + JsonText(doc["error"]["message"])});
        else
            faults.push_back({1, "entries", "a JSON source is an object with a list \"entries\", as dov show --json prints it"});
        return entries;
    }
    for (const auto& [key, value] : doc.items())
        if (key != "file" && key != "entries" && key != "counts")
            faults.push_back({1, unit_File::PrintableText(key), "unknown key '" + unit_File::PrintableText(key) + "'; a schedule document has file, entries and counts"});
    const auto& lines = walk.EntryLines;
    const TJson& list = doc["entries"];
    for (size_t k = 0; k < list.size(); ++k) {
        TSourceEntry e;
        if (k < lines.size()) e.Lines = lines[k];
        e.Line = e.Lines.count("") ? e.Lines[""] : 0;
        const auto at = [&e](const std::string& field) { return e.Lines.count(field) ? e.Lines[field] : e.Line; };
        const TJson& item = list[k];
        const std::string which = "entry " + std::to_string(k + 1) + " of the list";
        if (!item.is_object()) {
            faults.push_back({e.Line, "", which + " is not an object"});
            continue;
        }
        bool sound = true;
        for (const auto& [key, value] : item.items()) {
            if (std::find(std::begin(SourceColumns), std::end(SourceColumns), key) == std::end(SourceColumns)) {
                faults.push_back({at(key), unit_File::PrintableText(key), "unknown key '" + unit_File::PrintableText(key) + "'; an entry has no, type, num, hh, mm, ss, ms"});
                sound = false;
            } else if (key == "no" ? !value.is_number_integer() : !value.is_string()) {
                faults.push_back({at(key), key, key == "no" ? "no is " + JsonText(value) + ", not an entry number from 1 to 255"
                                                            : key + " is " + JsonText(value) + ", not a text such as \"08\""});
                sound = false;
            }
        }
        if (!item.contains("no") || !item.contains("type")) {
            faults.push_back({e.Line, item.contains("no") ? "type" : "no", which + " has no '" +
                                                                             (item.contains("no") ? "type" : "no") + "'"});
            continue;
        }
        if (!sound) continue;
        const int64_t no = item["no"].get<int64_t>();
        if (no < 1 || no > unit_File::PrgMax) {
            faults.push_back({at("no"), "no", std::to_string(no) + " is not an entry number from 1 to 255"});
            continue;
        }
        e.No = static_cast<int>(no);
        TakeFields(e, [&item](const char* key) {
            return item.contains(key) ? unit_File::Utf8ToText(item[key].get<std::string>()) : std::u16string();
        });
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace dov
