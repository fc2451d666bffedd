// unit_File: the schedule table and its edit rules.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "unit_File.h"

namespace unit_File {

namespace {

// The grid passes only the numbers of rows it shows; anything else is a caller's
// fault, refused before it can touch memory outside the table.
void CheckEntryNumber(const char* operation, int n) {
    if (n < 1 || n > PrgMax)
        throw std::out_of_range(std::string(operation) + ": entry " + std::to_string(n) +
                                " is outside the schedule (1 to 255)");
}

}  // namespace

const TPrgType* FindPrgType(std::u16string_view type) {
    for (const TPrgType& row : PrgTypes)
        if (std::equal(type.begin(), type.end(), row.Name, row.Name + std::char_traits<char>::length(row.Name)))
            return &row;
    return nullptr;
}

const TPrgType* FindPrgTypeByCode(uint32_t code) {
    for (const TPrgType& row : PrgTypes)
        if (row.FrameCode == code) return &row;
    return nullptr;
}

void RenumberPrg(std::span<TProgram> entries) {
    // One counter per type, as the series are independent; any other type keeps its number.
    int32_t counts[PrgTypeCount] = {};
    for (TProgram& entry : entries)
        if (const TPrgType* type = FindPrgType(entry.PCType)) entry.PCNum = FormatNum(++counts[type->Index], 3);
}

void RenumberPrg() { RenumberPrg(std::span<TProgram>(Prg + 1, PrgMax)); }

void SetPrgType(int n, const std::u16string& type) {
    CheckEntryNumber("SetPrgType", n);
    TProgram& entry = Prg[n];
    entry.PCType = type;
    const TPrgType* row = FindPrgType(type);
    if (type.empty() || (row && !row->Timed)) {
        entry.PCNum.clear();
        entry.HH.clear();
        entry.MM.clear();
        entry.SS.clear();
        entry.ms.clear();
    }
    if (row && row->Timed) {
        // A new type starts over at 00:00:00.00, also when it had a time before.
        entry.HH = u"00";
        entry.MM = u"00";
        entry.SS = u"00";
        entry.ms = u"00";
    }
    RenumberPrg();
}

void SetPrgTime(int n, TPrgTimeField field, const std::u16string& text) {
    CheckEntryNumber("SetPrgTime", n);
    TProgram& entry = Prg[n];
    switch (field) {
    case TPrgTimeField::HH: entry.HH = text; break;
    case TPrgTimeField::MM: entry.MM = text; break;
    case TPrgTimeField::SS: entry.SS = text; break;
    case TPrgTimeField::ms: entry.ms = text; break;
    }
}

void InsPrg(int n) {
    CheckEntryNumber("InsPrg", n);
    // The entry at 255 falls off the end; the table never grows.
    for (int i = PrgMax - 1; i >= n; --i) Prg[i + 1] = std::move(Prg[i]);
    Prg[n] = TProgram{};
    RenumberPrg();
}

void DelPrg(int n) {
    CheckEntryNumber("DelPrg", n);
    for (int i = n; i <= PrgMax - 1; ++i) Prg[i] = std::move(Prg[i + 1]);
    Prg[PrgMax] = TProgram{};
    RenumberPrg();
}

void ClearPrg() {
    for (int i = 1; i <= PrgMax; ++i) Prg[i] = TProgram{};
}

}  // namespace unit_File
