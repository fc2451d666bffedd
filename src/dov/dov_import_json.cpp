// dov import's JSON reader: the document dov show --json prints. A key given
// twice in an object and a number no value can hold are faults with their
// line, never settled by the parser's own choice or told in its words.
#include <algorithm>
#include <set>

#include "dov/dov_import.h"
#include "dov/dov_json.h"
#include "unit_File.h"

namespace dov {


// Turns the document into entries in list order, each with the lines its fields stand on. Problems
// go to faults and the reading continues where it can, so the caller must look at faults before it
// uses the entries: those with a fault are simply absent from the result.
std::vector<TSourceEntry> JsonEntries(const std::string& text, std::vector<TScheduleFault>& faults) {
    std::vector<TSourceEntry> entries;
    TJson doc;
    if (!ParseJsonSource(text, doc, faults)) return entries;
    // The order of the tests matters: contains and [] are asked only once doc is known to be an
    // object.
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
    const auto lines = JsonListItemLines(text, "entries");
    const TJson& list = doc["entries"];
    for (size_t k = 0; k < list.size(); ++k) {
        TSourceEntry e;
        // Item k of the walk over the text belongs to item k of the parsed list, so the walk must
        // count elements of every kind, even those refused below.
        if (k < lines.size()) e.Lines = lines[k];
        e.Line = e.Lines.count("") ? e.Lines[""] : 0;
        // Holds e by reference, so it sees the line set just above.
        const auto at = [&e](const std::string& field) { return e.Lines.count(field) ? e.Lines[field] : e.Line; };
        const TJson& item = list[k];
        const std::string which = "entry " + std::to_string(k + 1) + " of the list";
        if (!item.is_object()) {
            faults.push_back({e.Line, "", which + " is not an object"});
            continue;
        }
        bool sound = true;
        // Goes through all keys before the entry is given up; an entry with an unknown key and a
        // numeric "hh" yields two faults.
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
        // hh, mm, ss, ms and num may be absent and then become empty text.
        if (!item.contains("no") || !item.contains("type")) {
            faults.push_back({e.Line, item.contains("no") ? "type" : "no", which + " has no '" +
                                                                             (item.contains("no") ? "type" : "no") + "'"});
            continue;
        }
        // From here on no is an integer and the other fields are strings, which the get calls
        // below need.
        if (!sound) continue;
        // The range is tested in 64 bits, before the cast to int could cut a large number down to
        // a valid one.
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
