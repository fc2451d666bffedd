// The window's figures: start-up time from process start to the first shown
// (painted) window and the peak memory at that moment, each beside a bare Qt
// Widgets window started the same way, and the time of a ShowPrg redraw of the
// ten grid rows, with and without painting the setup panel.
//
// Start-up runs this program again as a child that builds the window exactly as
// VAZ_EZ does (TApplication, Initialize, Tfrm_VAZEZ with its FormCreate, show)
// and reports when the window's first paint is done. Its pair is a child that
// shows an empty QWidget over the same screen area under a plain QApplication:
// what any Qt Widgets program costs. The two run in turns, so a busy machine
// slows both alike, and the ratio of their medians is printed. On Qt's
// offscreen platform unless QT_QPA_PLATFORM names another (run under xvfb-run
// with QT_QPA_PLATFORM=xcb for X11).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// The offscreen platform says at every window that it cannot pass size hints on.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int StartupChild(int argc, char** argv, long long startNs) {
    TApplication Application(argc, argv);
    Application.Initialize();
    Tfrm_VAZEZ frm_VAZEZ;
    TFirstPaint firstPaint(startNs);
    frm_VAZEZ.installEventFilter(&firstPaint);
    return Application.Run(frm_VAZEZ);
}

// The pair: a bare window of the same size, the least a Qt Widgets program does.
int BareChild(int argc, char** argv, long long startNs) {
    QApplication Application(argc, argv);
    QWidget window;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    TFirstPaint firstPaint(startNs);
    window.installEventFilter(&firstPaint);
    window.show();
    return Application.exec();
}

struct TStartup {
    double Ms = 0;
    long PeakKiB = 0;
};

// Runs one child ("--startup-child" or "--bare-child"); false with the reason in state.
bool RunChild(benchmark::State& state, const char* mode, TStartup& figures) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long start = MonotonicNanoseconds();
    child.start(QCoreApplication::applicationFilePath(), {mode, QString::number(start)});
    if (!child.waitForFinished(30000)) {
        state.SkipWithError("a start-up child did not show its window within 30 s");
        child.kill();
        child.waitForFinished();
        return false;
    }
    if (std::sscanf(child.readAllStandardOutput().constData(), "shown %lf %ld", &figures.Ms, &figures.PeakKiB) != 2) {
        state.SkipWithError("a start-up child reported no shown window");
        return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The iteration time is the window's start-up; the counters put the bare window beside it.
void BM_StartupToFirstShownWindow(benchmark::State& state) {
    std::vector<double> windowMs, bareMs;
    double peakKiB = 0, barePeakKiB = 0;
    for (auto _ : state) {
        TStartup window, bare;
        if (!RunChild(state, "--bare-child", bare) || !RunChild(state, "--startup-child", window))
            break;
        state.SetIterationTime(window.Ms / 1000.0);
        windowMs.push_back(window.Ms);
        bareMs.push_back(bare.Ms);
        peakKiB = std::max(peakKiB, double(window.PeakKiB));
        barePeakKiB = std::max(barePeakKiB, double(bare.PeakKiB));
    }
    const double window = Median(windowMs), bare = Median(bareMs);
    state.counters["window_ms"] = window;
    state.counters["bare_ms"] = bare;
    state.counters["ratio"] = bare > 0 ? window / bare : 0;
    state.counters["peak_rss_KiB"] = peakKiB;
    state.counters["bare_peak_rss_KiB"] = barePeakKiB;
    state.counters["rss_ratio"] = barePeakKiB > 0 ? peakKiB / barePeakKiB : 0;
    if (bare > 0)
        std::printf("start-up (median of %zu): window %.1f ms, bare Qt window %.1f ms, ratio %.2f; "
                    "peak memory %.0f KiB against %.0f KiB, ratio %.2f\n",
                    windowMs.size(), window, bare, window / bare, peakKiB, barePeakKiB,
                    barePeakKiB > 0 ? peakKiB / barePeakKiB : 0);
}
BENCHMARK(BM_StartupToFirstShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One window for the redraw figures, with every entry filled. main destroys it
// while the application object still lives.
std::unique_ptr<Tfrm_VAZEZ> BenchForm;

Tfrm_VAZEZ& BenchWindow() {
    if (!BenchForm) {
        BenchForm = std::make_unique<Tfrm_VAZEZ>();
        BenchForm->show();
        // Exposed and painted once, so that a repaint paints.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents();
        for (int n = 1; n <= unit_File::PrgMax; ++n)
            unit_File::Prg[n] = unit_File::TProgram{n % 3 == 0 ? u"SPC" : u"PC", u"", u"12", u"34", u"56", u"78"};
        unit_File::RenumberPrg();
    }
    return *BenchForm;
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
    qInstallMessageHandler(QuietMessages);
    if (argc >= 3 && std::string(argv[1]) == "--startup-child")
        return StartupChild(argc, argv, std::stoll(argv[2]));
    if (argc >= 3 && std::string(argv[1]) == "--bare-child")
        return BareChild(argc, argv, std::stoll(argv[2]));
    benchmark::Initialize(&argc, argv);
    TApplication Application(argc, argv);
    Application.Initialize();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchForm.reset();
    return 0;
}
