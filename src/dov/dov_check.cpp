// dov check: every entry of a schedule file that breaks the table's rules, by line.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "dov/dov.h"
#include "dov/dov_json.h"
#include "unit_File.h"

namespace dov {

namespace {

// Ties the name a fault message prints to the entry field it checks and the highest value allowed
// there, so one loop in PrgEntryFaults can check all the time fields.
struct TTimeRule {
    const char* name;
    // A pointer to member holds no entry of its own. It is applied to the entry at hand as
    // e.*rule.field.
    std::u16string unit_File::TProgram::*field;
    int max;
};
// The row order is also the order in which one entry's time faults are listed. The ms field counts
// hundredths of a second, so it ends at 99 and is two digits like the rest.
const TTimeRule TimeRules[] = {{"HH", &unit_File::TProgram::HH, 23},
                               {"MM", &unit_File::TProgram::MM, 59},
                               {"SS", &unit_File::TProgram::SS, 59},
                               {"ms", &unit_File::TProgram::ms, 99}};

// The length is tested first, so text[0] and text[1] are read only when both exist. With max 23,
// "07" gives 0 * 10 + 7 = 7 and passes, "24" gives 24 and fails, and "7" fails on its length. Two
// digits can't be negative, so no lower bound is tested.
bool IsTwoDigitsUpTo(const std::u16string& text, int max) {
    if (text.size() != 2 || text[0] < u'0' || text[0] > u'9' || text[1] < u'0' || text[1] > u'9') return false;
    return (text[0] - u'0') * 10 + (text[1] - u'0') <= max;
}

std::string Quoted(const std::u16string& text) { return "'" + unit_File::PrintableText(text) + "'"; }

// The type names as a message lists them: "PC, SPC or CO".
std::string PrgTypeNames() {
    // The separator goes in front of each name, chosen by the type's Index: nothing for the first,
    // " or " for the last, a comma for those between. A type added to PrgTypes shows up in the
    // message without a change here.
    std::string names;
    for (const unit_File::TPrgType& type : unit_File::PrgTypes)
        names += std::string(type.Index == 0                             ? ""
                             : type.Index + 1 == unit_File::PrgTypeCount ? " or "
                                                                         : ", ") +
                 type.Name;
    return names;
}

}  // namespace

// Checks the entries as they were read, without changing them. An entry at index i - 1 is reported
// as line i, and one entry can give several faults: first its number, then its time fields.
std::vector<TScheduleFault> PrgEntryFaults(const std::vector<unit_File::TProgram>& entries) {
    std::vector<TScheduleFault> faults;
    const auto fault = [&faults](int line, std::string field, std::string text) {
        faults.push_back(TScheduleFault{line, std::move(field), std::move(text)});
    };
    // Entries past PrgMax are left out here; ScheduleFileFaults reports the wrong line count
    // instead.
    const size_t count = std::min(entries.size(), static_cast<size_t>(unit_File::PrgMax));
    // The number each entry should hold is the one renumbering gives it.
    std::vector<unit_File::TProgram> renumbered(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count));
    // Renumbering works in place, so it gets a copy. The numbers in entries must stay as read, or
    // the comparison below would have nothing to find.
    unit_File::RenumberPrg(renumbered);
    for (int i = 1; static_cast<size_t>(i) <= count; ++i) {
        const unit_File::TProgram& e = entries[static_cast<size_t>(i - 1)];
        const unit_File::TPrgType* type = unit_File::FindPrgType(e.PCType);
        // An empty type also finds no TPrgType but is allowed, so it goes on to the checks below
        // with type null.
        if (!e.PCType.empty() && type == nullptr) {
            fault(i, "PCType", "type " + Quoted(e.PCType) + " is not empty, " + PrgTypeNames());
            continue;  // an unknown type keeps whatever number and time it holds
        }
        // An entry without a type must have an empty PCNum, so the expected number is empty there.
        const std::u16string number = type ? renumbered[static_cast<size_t>(i - 1)].PCNum : std::u16string();
        if (e.PCNum != number)
            fault(i, "PCNum",
                  type ? "PCNum " + Quoted(e.PCNum) + " is not the entry's number among the " +
                             std::string(type->Name) + " entries, " + Quoted(number)
                       : "PCNum " + Quoted(e.PCNum) + " on an entry without a type");
        // False for an entry without a type as well as for an untimed type: both must leave all
        // four time fields empty.
        const bool timed = type && type->Timed;
        for (const auto& rule : TimeRules) {
            const std::u16string& value = e.*rule.field;
            // The two tests exclude each other, so a time field gives at most one fault. On a
            // timed entry an empty field fails here too, as it isn't two digits.
            if (timed && !IsTwoDigitsUpTo(value, rule.max))
                fault(i, rule.name,
                      std::string(rule.name) + " " + Quoted(value) + " is not two digits from 00 to " +
                          std::to_string(rule.max));
            if (!timed && !value.empty())
                fault(i, rule.name,
                      std::string(rule.name) + " " + Quoted(value) + " on " +
                          (type ? "an " + std::string(type->Name) + " entry" : "an entry without a type") + ", which has no time");
        }
    }
    return faults;
}

std::vector<TScheduleFault> ScheduleFileFaults(const std::string& file) {
    const std::vector<std::u16string> lines = unit_File::ReadScheduleLines(unit_File::Utf8ToText(file));
    std::vector<unit_File::TProgram> entries;
    // Stops at PrgMax as loading does, so a longer file is judged on the lines that would be used.
    for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(unit_File::PrgMax); ++i)
        entries.push_back(unit_File::PrgEntryFromLine(lines[i]));
    std::vector<TScheduleFault> faults = PrgEntryFaults(entries);
    if (lines.size() != unit_File::PrgMax) {
        const std::string max = std::to_string(unit_File::PrgMax);
        const std::string what = lines.size() > unit_File::PrgMax ? " (lines past " + max + " are not loaded)"
                                                                  : " (the missing entries load empty)";
        faults.push_back(TScheduleFault{0, "", std::to_string(lines.size()) + " lines, not " + max + what});
    }
    return faults;
}

// Operands[0] is there because the command table asks for exactly one operand and ParseCommandArgs
// enforces it before Run. Faults in the schedule are a normal result and set the return value; an
// exception goes on to Main, which takes the exit code for trouble from the table.
int Check(const TCommandArgs& args) {
    const std::string& file = args.Operands[0];
    const std::vector<TScheduleFault> faults = ScheduleFileFaults(file);

    const size_t count = faults.size();
    if (args.Flag("--json")) {
        PrintJson(*args.Out, {{"file", file}, {"clean", count == 0}, {"faults", FaultsJson(faults)}});
    } else {
        std::string out;
        for (const auto& f : faults) out += FaultText(f) + "\n";
        out += unit_File::PrintableText(unit_File::Utf8ToText(file)) + ": " +
               (count == 0 ? "no faults" : std::to_string(count) + (count == 1 ? " fault" : " faults")) + "\n";
        PrintRaw(*args.Out, out);
    }
    return count == 0 ? ExitOK : ExitBadInput;
}

}  // namespace dov
