// Timings of the schedule's hot paths: renumbering, loading and saving a schedule
// file, and encoding all 15 frames of a transfer.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_Transfer.h"

namespace {

// A full table: every entry typed, times set.
void FillTable() {
    // Indexed by i % 3, so entry 1 is SPC, entry 2 is CO and entry 3 is PC, and the pattern
    // repeats from there.
    static const char16_t* const types[] = {u"PC", u"SPC", u"CO"};
    for (int i = 1; i <= unit_File::PrgMax; ++i) {
        unit_File::SetPrgType(i, types[i % 3]);
        // Entries with remainder 1 are the SPC ones, which get a type but no time.
        if (i % 3 != 1) {
            unit_File::SetPrgTime(i, unit_File::TPrgTimeField::HH, unit_File::FormatNum(i % 24, 2));
            unit_File::SetPrgTime(i, unit_File::TPrgTimeField::MM, unit_File::FormatNum(i % 60, 2));
            // The factor 7 makes the seconds differ from the minutes: entry 98, a CO, gets
            // 02:38:26.98.
            unit_File::SetPrgTime(i, unit_File::TPrgTimeField::SS, unit_File::FormatNum((i * 7) % 60, 2));
            unit_File::SetPrgTime(i, unit_File::TPrgTimeField::ms, unit_File::FormatNum(i % 100, 2));
        }
    }
}

// Must live as long as the benchmark uses schedule files: the constructor points App.Path at a
// scratch directory, and the destructor deletes that directory with its contents but leaves
// App.Path as it is.
class TProgramDirectory {
public:
    TProgramDirectory() {
        path_ = std::filesystem::temp_directory_path() / "dov-bench-schedule";
        std::filesystem::create_directories(path_);
        unit_File::App.Path = unit_File::Utf8ToText(path_.string() + "/");
    }
    ~TProgramDirectory() {
        // The error_code overload reports a failed removal instead of throwing, since an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_;
};

void BM_RenumberPrg(benchmark::State& state) {
    unit_File::InitUnitFile();
    FillTable();
    for (auto _ : state) {
        unit_File::RenumberPrg();
        benchmark::DoNotOptimize(unit_File::Prg[unit_File::PrgMax].PCNum.data());
    }
}
BENCHMARK(BM_RenumberPrg);

void BM_InsPrgDelPrg(benchmark::State& state) {
    unit_File::InitUnitFile();
    FillTable();
    for (auto _ : state) {
        // Insertion and deletion are timed as a pair at entry 1, so the figure is the cost of both
        // together.
        unit_File::InsPrg(1);
        unit_File::DelPrg(1);
    }
}
BENCHMARK(BM_InsPrgDelPrg);

void BM_ReadEvent(benchmark::State& state) {
    unit_File::InitUnitFile();
    TProgramDirectory directory;
    FillTable();
    // Saved once before the timed loop, so that ReadEvent has a file to load and the save stays
    // out of the figure.
    unit_File::WriteEvent(u"bench");
    for (auto _ : state) {
        unit_File::ReadEvent(u"bench");
        benchmark::DoNotOptimize(unit_File::Prg[unit_File::PrgMax].ms.data());
    }
}
BENCHMARK(BM_ReadEvent);

// Includes the fsync that makes the save durable before the old file is replaced.
void BM_WriteEvent(benchmark::State& state) {
    unit_File::InitUnitFile();
    TProgramDirectory directory;
    FillTable();
    // The name stays the same, so from the second iteration on each save meets the file left by
    // the one before.
    for (auto _ : state) unit_File::WriteEvent(u"bench");
}
BENCHMARK(BM_WriteEvent)->Unit(benchmark::kMicrosecond);

void BM_EncodeAllFrames(benchmark::State& state) {
    unit_File::InitUnitFile();
    FillTable();
    const unit_Transfer::TStation station = unit_Transfer::StationFromText(u"12AB");
    for (auto _ : state) {
        // Inside the loop, so the figure covers the check of the table as well as the encoding of
        // the frames.
        unit_Transfer::CheckPrgEncodable();
        for (int block = 0; block < unit_Transfer::FrameBlocks; ++block) {
            const auto bytes = unit_COMM::CommSendBytes(unit_Transfer::PrgFrame(block, station));
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}
BENCHMARK(BM_EncodeAllFrames);

}  // namespace

BENCHMARK_MAIN();
