// dov's --json output.
#include "dov/dov_json.h"

#include <ostream>

#include "unit_File.h"

namespace dov {

std::string JsonText(const TJson& value, int indent) {
    return value.dump(indent, ' ', false, TJson::error_handler_t::replace);
}

void PrintRaw(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

void PrintJson(std::ostream& out, const TJson& document) { PrintRaw(out, JsonText(document, 2) + "\n"); }

namespace {

int LineAt(const std::string& text, size_t offset) {
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

}  // namespace

bool ParseJsonSource(const std::string& text, TJson& doc, std::vector<TScheduleFault>& faults) {
    try {
        doc = TJson::parse(text);
        return true;
    } catch (const TJson::parse_error& e) {
        const std::string what = e.what();
        const size_t colon = what.rfind(": ");
        faults.push_back({LineAt(text, e.byte > 0 ? e.byte - 1 : 0), "",
                          "not JSON: " + (colon == std::string::npos ? what : what.substr(colon + 2))});
        return false;
    }
}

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
        if (inList && depth == 2 && elementDue && c != ']') {
            found.push_back({{"", line}});
            elementDue = false;
        }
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
                if (inList && depth == 3 && !found.empty()) found.back().emplace(s, line);
            }
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
            if (c == '[' && depth == 2 && lastKey == listKey) inList = elementDue = true;
        } else if (c == '}' || c == ']') {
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

TErrorReport ErrorReportOf(std::exception_ptr error, int trouble) {
    TErrorReport report;
    report.Exit = trouble;
    try {
        std::rethrow_exception(error);
    } catch (const TCommandError& e) {
        report = {e.Kind, e.what(), e.Exit != 0 ? e.Exit : trouble, e.Faults};
    } catch (const TUsageError& e) {
        report.Kind = "usage";
        report.Message = e.what();
    } catch (const TFileEntryError& e) {
        report.Kind = "entry";
        report.Message = e.File + ": " + e.what();
    } catch (const unit_File::EInOutError& e) {
        report.Kind = "file";
        report.Message = e.what();
    } catch (const unit_File::EConvertError& e) {
        report.Kind = "entry";
        report.Message = e.what();
    } catch (const std::exception& e) {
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
