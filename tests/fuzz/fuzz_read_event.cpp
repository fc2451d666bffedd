// ReadEvent on a schedule file of arbitrary bytes. Beyond not crashing or
// hanging: every field holds exactly the bytes of its line that the splitting
// rule gives it (decoding loses nothing), and saving the table and loading it
// again gives back every field. Then `dov check` and `dov show` read the same
// file: either reports, neither crashes or throws.
#include <cstring>
#include <string_view>
#include <vector>

#include "dov/dov.h"
#include "fuzz_common.h"
#include "platform/codepage.h"

namespace {

// The splitting rule on raw bytes, as a reference: one UTF-8 byte order mark
// first is skipped (a second is entry 1's), LF ends a line, a CR before it is
// dropped, the first five fields end at a ",", the rest is ms.
std::vector<std::vector<std::string>> ReferenceFields(std::string_view bytes) {
    std::vector<std::vector<std::string>> entries;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    while (!bytes.empty() && entries.size() < unit_File::PrgMax) {
        const size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes = lf == std::string_view::npos ? std::string_view() : bytes.substr(lf + 1);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string> fields;
        for (int f = 0; f < 5; ++f) {
            const size_t comma = line.find(',');
            if (comma == std::string_view::npos) {
                fields.emplace_back();
                continue;
            }
            fields.emplace_back(line.substr(0, comma));
            line.remove_prefix(comma + 1);
        }
        fields.emplace_back(line);
        entries.push_back(std::move(fields));
    }
    return entries;
}

std::vector<std::string> FieldBytes(const unit_File::TProgram& e) {
    return {platform::TextToAnsi(e.PCType), platform::TextToAnsi(e.PCNum), platform::TextToAnsi(e.HH),
            platform::TextToAnsi(e.MM),     platform::TextToAnsi(e.SS),    platform::TextToAnsi(e.ms)};
}

// Field by field with memcmp: a megabyte field compared character by
// character under the fuzzer's comparison hooks costs more than the load.
bool SameEntry(const unit_File::TProgram& a, const unit_File::TProgram& b) {
    const std::u16string unit_File::TProgram::*fields[] = {&unit_File::TProgram::PCType, &unit_File::TProgram::PCNum,
                                                           &unit_File::TProgram::HH,     &unit_File::TProgram::MM,
                                                           &unit_File::TProgram::SS,     &unit_File::TProgram::ms};
    for (const auto field : fields) {
        const std::u16string& x = a.*field;
        const std::u16string& y = b.*field;
        if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(char16_t)) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetupWithoutOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FreshState();
    const std::string bytes = fuzz::ScheduleBytes(data, size);
    fuzz::PutFile("Fuzz.DOV", bytes);
    // Leftovers of the previous input must not show through.
    for (int i = 1; i <= unit_File::PrgMax; ++i) unit_File::Prg[i].ms = u"stale";

    unit_File::ReadEvent(u"Fuzz");

    const auto expected = ReferenceFields(bytes);
    for (int i = 1; i <= unit_File::PrgMax; ++i) {
        const size_t k = static_cast<size_t>(i - 1);
        if (k >= expected.size()) {
            FUZZ_CHECK(SameEntry(unit_File::Prg[i], unit_File::TProgram{}),
                       "entry %d is past the file's %zu lines but not empty", i, expected.size());
            continue;
        }
        FUZZ_CHECK(FieldBytes(unit_File::Prg[i]) == expected[k], "entry %d does not hold the bytes of line %d", i, i);
    }

    unit_File::TProgram loaded[unit_File::PrgMax + 1];
    std::copy(std::begin(unit_File::Prg), std::end(unit_File::Prg), std::begin(loaded));
    unit_File::WriteEvent(u"Again");
    unit_File::ClearPrg();
    unit_File::ReadEvent(u"Again");
    for (int i = 1; i <= unit_File::PrgMax; ++i)
        FUZZ_CHECK(SameEntry(unit_File::Prg[i], loaded[i]), "entry %d changed on saving and loading again", i);

    const std::string path = (fuzz::ProgramDir() / "Fuzz.DOV").string();
    for (const char* command : {"check", "show"}) {
        const int code = dov::RunCommand(command, {path});
        FUZZ_CHECK(code == dov::ExitOK || code == dov::ExitBadInput, "dov %s returned %d", command, code);
    }
    return 0;
}
