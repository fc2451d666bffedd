// The window's figures: start-up time from process start to the first shown
// (painted) window, the peak memory at that moment, and the time of a ShowPrg
// redraw of the ten grid rows, with and without painting the setup panel.
//
// Start-up runs this program again as a child that builds the window exactly as
// VAZ_EZ does (TApplication, Initialize, Tfrm_VAZEZ with its FormCreate, show)
// and reports when the window's first paint is done. On Qt's offscreen platform
// unless QT_QPA_PLATFORM names another (run under xvfb-run for X11).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "unit_VAZEZ.h"

namespace {

long long MonotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The peak resident set of this process in KiB (Linux), -1 where it cannot be read.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The child: the program's start-up, reporting at the end of the first paint.
class TFirstPaint : public QObject {
public:
    explicit TFirstPaint(long long startNs) : StartNs(startNs) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !Seen) {
            Seen = true;
            QTimer::singleShot(0, [this] {
                const double ms = double(MonotonicNanoseconds() - StartNs) / 1e6;
                std::printf("shown %.3f %ld\n", ms, PeakResidentKiB());
                std::fflush(stdout);
                TApplication::Terminate();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long long StartNs;
    bool Seen = false;
};

int StartupChild(int argc, char** argv, long long startNs) {
    TApplication Application(argc, argv);
    Application.Initialize();
    Tfrm_VAZEZ frm_VAZEZ;
    TFirstPaint firstPaint(startNs);
    frm_VAZEZ.installEventFilter(&firstPaint);
    return Application.Run(frm_VAZEZ);
}

void BM_StartupToFirstShownWindow(benchmark::State& state) {
    double peakKiB = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const long long start = MonotonicNanoseconds();
        child.start(QCoreApplication::applicationFilePath(), {"--startup-child", QString::number(start)});
        if (!child.waitForFinished(30000)) {
            state.SkipWithError("the child did not show its window within 30 s");
            child.kill();
            break;
        }
        double ms = 0;
        long kib = 0;
        if (std::sscanf(child.readAllStandardOutput().constData(), "shown %lf %ld", &ms, &kib) != 2) {
            state.SkipWithError("the child reported no shown window");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        peakKiB = std::max(peakKiB, double(kib));
    }
    state.counters["peak_rss_KiB"] = peakKiB;
}
BENCHMARK(BM_StartupToFirstShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One window for the redraw figures, with every entry filled.
Tfrm_VAZEZ& BenchWindow() {
    static std::unique_ptr<Tfrm_VAZEZ> form = [] {
        auto f = std::make_unique<Tfrm_VAZEZ>();
        f->show();
        // Exposed and painted once, so that a repaint paints.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents();
        for (int n = 1; n <= PrgMax; ++n)
            Prg[n] = TProgram{n % 3 == 0 ? u"SPC" : u"PC", u"", u"12", u"34", u"56", u"78"};
        RenumberPrg();
        return f;
    }();
    return *form;
}

void BM_ShowPrg(benchmark::State& state) {
    BenchWindow();
    int P = 1;
    for (auto _ : state) {
        ShowPrg(P);
        P = P % PrgTopMax + 1;
    }
}
BENCHMARK(BM_ShowPrg)->Unit(benchmark::kMicrosecond);

void BM_ShowPrgAndPaint(benchmark::State& state) {
    QWidget* setup = BenchWindow().findChild<QWidget*>("pnl_Setup");
    int P = 1;
    for (auto _ : state) {
        ShowPrg(P);
        setup->repaint();
        P = P % PrgTopMax + 1;
    }
}
BENCHMARK(BM_ShowPrgAndPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::string(argv[1]) == "--startup-child")
        return StartupChild(argc, argv, std::stoll(argv[2]));
    benchmark::Initialize(&argc, argv);
    TApplication Application(argc, argv);
    Application.Initialize();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
