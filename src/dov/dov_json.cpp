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
        report.Message = unit_File::PrintableText(e.File) + ": " + e.what();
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
