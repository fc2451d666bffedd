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
    static const char16_t* const types[] = {u"PC", u"SPC", u"CO"};
    for (int i = 1; i <= PrgMax; ++i) {
        SetPrgType(i, types[i % 3]);
        if (i % 3 != 1) {
            SetPrgTime(i, TPrgTimeField::HH, FormatNum(i % 24, 2));
            SetPrgTime(i, TPrgTimeField::MM, FormatNum(i % 60, 2));
            SetPrgTime(i, TPrgTimeField::SS, FormatNum((i * 7) % 60, 2));
            SetPrgTime(i, TPrgTimeField::ms, FormatNum(i % 100, 2));
        }
    }
}

class TProgramDirectory {
public:
    TProgramDirectory() {
        path_ = std::filesystem::temp_directory_path() / "dov-bench-schedule";
        std::filesystem::create_directories(path_);
        App.Path = Utf8ToText(path_.string() + "/");
    }
    ~TProgramDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_;
};

void BM_RenumberPrg(benchmark::State& state) {
    InitUnitFile();
    FillTable();
    for (auto _ : state) {
        RenumberPrg();
        benchmark::DoNotOptimize(Prg[PrgMax].PCNum.data());
    }
}
BENCHMARK(BM_RenumberPrg);

void BM_InsPrgDelPrg(benchmark::State& state) {
    InitUnitFile();
    FillTable();
    for (auto _ : state) {
        InsPrg(1);
        DelPrg(1);
    }
}
BENCHMARK(BM_InsPrgDelPrg);

void BM_ReadEvent(benchmark::State& state) {
    InitUnitFile();
    TProgramDirectory directory;
    FillTable();
    WriteEvent(u"bench");
    for (auto _ : state) {
        ReadEvent(u"bench");
        benchmark::DoNotOptimize(Prg[PrgMax].ms.data());
    }
}
BENCHMARK(BM_ReadEvent);

// Includes the fsync that makes the save durable before the old file is replaced.
void BM_WriteEvent(benchmark::State& state) {
    InitUnitFile();
    TProgramDirectory directory;
    FillTable();
    for (auto _ : state) WriteEvent(u"bench");
}
BENCHMARK(BM_WriteEvent)->Unit(benchmark::kMicrosecond);

void BM_EncodeAllFrames(benchmark::State& state) {
    InitUnitFile();
    FillTable();
    const TStation station = StationFromText(u"12AB");
    for (auto _ : state) {
        CheckPrgEncodable();
        for (int block = 0; block < FrameBlocks; ++block) {
            const auto bytes = CommSendBytes(PrgFrame(block, station));
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}
BENCHMARK(BM_EncodeAllFrames);

}  // namespace

BENCHMARK_MAIN();
