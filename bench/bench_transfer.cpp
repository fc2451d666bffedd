// Transfers over a real pseudo-terminal on the real clock: what the reply wait
// costs in CPU while the device stays silent, and how long a broadcast takes
// against the protocol's own minimum.
#include <poll.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_Transfer.h"

#include "pty_device.h"
#include "transfer_view.h"

namespace {

// The tests' pseudo-terminal, whose device side takes everything and never answers.
struct TSilentDevice {
    TSilentDevice() {
        // Blocks in poll, so the device itself costs next to no CPU.
        Reader = std::thread([this] {
            while (!Done) {
                pollfd p{Pty.Master, POLLIN, 0};
                if (poll(&p, 1, 100) > 0) Pty.Drain();
            }
        });
    }
    ~TSilentDevice() {
        Done = true;
        Reader.join();
    }
    TPty Pty;
    std::atomic<bool> Done{false};
    std::thread Reader;
};

// The tests' recording view, set to the device and the send style.
TRecordingView View(const TSilentDevice& device, const std::u16string& style) {
    TRecordingView view;
    view.Port = u"bench (" + device.Pty.Path16() + u")";
    view.Style = style;
    if (style == u"One") view.SetStation(u"0000");
    return view;
}

void PrepareState(const std::filesystem::path& dir) {
    unit_File::InitUnitFile();
    unit_COMM::InitUnitCOMM();
    unit_Transfer::InitUnitTransfer();
    unit_COMM::CommSetLineDefaults();
    std::filesystem::create_directories(dir);
    unit_File::App.Path = unit_File::Utf8ToText(dir.string() + "/");
    std::filesystem::remove(dir / "SendLog.Dat");
}

// range(0) 1: the waits sliced every 50 ms as the window slices them to
// repaint (here with a hook that does nothing), 0: whole, as dov waits.
void SliceWaits(benchmark::State& state) {
    if (state.range(0))
        platform::SetWaitSliceHook([] {}, 50);
    else
        platform::SetWaitSliceHook(nullptr);
    state.SetLabel(state.range(0) ? "waits sliced every 50 ms" : "waits whole");
}

// Frame 0 goes out, then 3 s without an answer end in "Send Error". A wait
// that polls without blocking would burn a whole core for those 3 s.
void BM_AddressedTransferSilentDevice(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "dov-bench-transfer";
    TSilentDevice device;
    for (auto _ : state) {
        PrepareState(dir);
        TRecordingView view = View(device, u"One");
        const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);
        if (result != unit_Transfer::TTransferResult::SendError)
            state.SkipWithError("expected Send Error from a silent device");
    }
    std::filesystem::remove_all(dir);
    platform::SetWaitSliceHook(nullptr);
}
BENCHMARK(BM_AddressedTransferSilentDevice)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// 15 frames, each followed by its 1000 ms pause. The protocol's minimum is
// those pauses plus 15 x 79 bytes at 115200 baud (10 bits a byte); a
// pseudo-terminal has no baud rate, so here the bytes take no line time and
// the figure to watch is the time beyond the pauses alone.
void BM_BroadcastTransfer(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "dov-bench-transfer";
    const double minimumMs = 15 * 1000.0 + 15 * 79 * 10 * 1000.0 / 115200;
    TSilentDevice device;
    double wallMs = 0;
    SliceWaits(state);
    for (auto _ : state) {
        PrepareState(dir);
        TRecordingView view = View(device, u"All");
        const auto start = std::chrono::steady_clock::now();
        const unit_Transfer::TTransferResult result = unit_Transfer::btn_SendClick(view);
        wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result != unit_Transfer::TTransferResult::Sent) state.SkipWithError("the broadcast did not complete");
    }
    state.counters["protocol_min_ms"] = minimumMs;
    state.counters["overhead_ms"] = wallMs - minimumMs;
    state.counters["beyond_pauses_ms"] = wallMs - 15 * 1000.0;
    std::filesystem::remove_all(dir);
    platform::SetWaitSliceHook(nullptr);
}
BENCHMARK(BM_BroadcastTransfer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
