// Transfers over a real pseudo-terminal on the real clock: what the reply wait
// costs in CPU while the device stays silent, and how long a broadcast takes
// against the protocol's own minimum.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_Transfer.h"

namespace {

class TQuietView : public TTransferView {
public:
    TQuietView(std::u16string port, std::u16string style) : Port(std::move(port)), Style(std::move(style)) {}
    std::u16string CommText() override { return Port; }
    std::u16string SendStyle() override { return Style; }
    void SetSendStyle(const std::u16string& caption) override { Style = caption; }
    void SetSendStyleEnabled(bool) override {}
    std::u16string StationDigit(int) override { return Style == u"All" ? u"F" : u"0"; }
    void SetStationDigit(int, const std::u16string&, bool) override {}
    void SetProgress(int) override {}
    void ProcessMessages() override {}
    void ShowMessage(const std::u16string&) override {}
    void CloseCommPanel() override {}

private:
    std::u16string Port;
    std::u16string Style;
};

// A pseudo-terminal whose device side takes everything and never answers.
struct TSilentDevice {
    TSilentDevice() {
        char name[256] = {};
        if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        Path = Utf8ToText(name);
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        // Blocks in poll, so the device itself costs next to no CPU.
        Reader = std::thread([this] {
            char buffer[256];
            while (!Done) {
                pollfd p{Master, POLLIN, 0};
                if (poll(&p, 1, 100) > 0)
                    while (read(Master, buffer, sizeof buffer) > 0) {
                    }
            }
        });
    }
    ~TSilentDevice() {
        Done = true;
        Reader.join();
        close(Master);
        close(Slave);
    }
    int Master = -1, Slave = -1;
    std::u16string Path;
    std::atomic<bool> Done{false};
    std::thread Reader;
};

void PrepareState(const std::filesystem::path& dir) {
    InitUnitFile();
    InitUnitCOMM();
    InitUnitTransfer();
    CommSetLineDefaults();
    std::filesystem::create_directories(dir);
    App.Path = Utf8ToText(dir.string() + "/");
    std::filesystem::remove(dir / "SendLog.Dat");
}

// Frame 0 goes out, then 3 s without an answer end in "Send Error". A wait
// that polls without blocking would burn a whole core for those 3 s.
void BM_AddressedTransferSilentDevice(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "dov-bench-transfer";
    TSilentDevice device;
    for (auto _ : state) {
        PrepareState(dir);
        TQuietView view(u"bench (" + device.Path + u")", u"One");
        const TTransferResult result = btn_SendClick(view);
        if (result != TTransferResult::SendError) state.SkipWithError("expected Send Error from a silent device");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AddressedTransferSilentDevice)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// 15 frames, each followed by its 1000 ms pause. The protocol's minimum is
// those pauses plus 15 x 79 bytes at 115200 baud (10 bits a byte); a
// pseudo-terminal has no baud rate, so here the bytes take no line time and
// the figure to watch is the time beyond the pauses alone.
void BM_BroadcastTransfer(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "dov-bench-transfer";
    const double minimumMs = 15 * 1000.0 + 15 * 79 * 10 * 1000.0 / 115200;
    TSilentDevice device;
    double wallMs = 0;
    for (auto _ : state) {
        PrepareState(dir);
        TQuietView view(u"bench (" + device.Path + u")", u"All");
        const auto start = std::chrono::steady_clock::now();
        const TTransferResult result = btn_SendClick(view);
        wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result != TTransferResult::Sent) state.SkipWithError("the broadcast did not complete");
    }
    state.counters["protocol_min_ms"] = minimumMs;
    state.counters["overhead_ms"] = wallMs - minimumMs;
    state.counters["beyond_pauses_ms"] = wallMs - 15 * 1000.0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BroadcastTransfer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
