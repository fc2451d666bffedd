// What the readers of dov import's sources share: an entry as the source gives
// it, and the two readers, CSV and JSON, that find the entries and the faults.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dov/dov.h"

namespace dov {

// One entry as the source gives it: where it stands and what it says.
struct TSourceEntry {
    int Line = 0;                       // of the entry in the source
    std::map<std::string, int> Lines;   // of each field, where the source tells them apart
    int No = 0;
    std::u16string Type, Num, HH, MM, SS, ms;
    bool NumGiven = false;
};

// The names of an entry's fields in a source, as the header or the keys give them.
inline const char* const SourceColumns[] = {"no", "type", "num", "hh", "mm", "ss", "ms"};

// The entry's fields from the source, cell(name) giving each as text ("" when absent).
template <typename TCell>
void TakeFields(TSourceEntry& e, const TCell& cell) {
    e.Type = cell("type");
    e.Num = cell("num");
    e.NumGiven = !e.Num.empty();
    e.HH = cell("hh");
    e.MM = cell("mm");
    e.SS = cell("ss");
    e.ms = cell("ms");
}

// Entry numbers as the grid shows them: 1 to 255, decimal digits only.
bool EntryNumber(const std::string& text, int& no);

// The entries of a CSV source (UTF-8, the byte order mark gone) and of a JSON one.
std::vector<TSourceEntry> CsvEntries(const std::string& text, std::vector<TScheduleFault>& faults);
std::vector<TSourceEntry> JsonEntries(const std::string& text, std::vector<TScheduleFault>& faults);

}  // namespace dov
