// The window's memory over many transfers, as a kiosk that runs for years
// makes them: each transfer taps Comm, picks the port, taps Send (broadcast,
// 15 frames on the fake clock) and lets the panel close. First N transfers
// with "Not Comm", then N to a pseudo-terminal this program makes (its other
// end drained), then N openings and closings of the Comm panel alone. Prints
// the resident memory (VmRSS) every 100, with the growth since the first 100
// of each run: memory that levels off is the allocator and Qt's caches
// settling; memory that keeps rising by the same amount each 100 is a leak.
//
//   bench_window_memory [N [RUN]]   N default 1000; RUN one of notcomm, pty, taps,
//   handlers (default all); offscreen unless QT_QPA_PLATFORM says otherwise
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "platform/device_records.h"
#include "doubles/device_list.h"
#include "doubles/fake_clock.h"
#include "platform/terminal.h"
#include "unit_COMM.h"
#include "unit_File.h"
#include "unit_VAZEZ.h"

namespace {

// A figure of /proc/self/status in KiB ("VmRSS", "RssAnon", "RssFile"), -1 where it is missing.
long StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

template <class T>
T* Control(QWidget& form, const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    if (!control) {
        std::fprintf(stderr, "bench_window_memory: no control %s\n", name);
        std::exit(1);
    }
    return control;
}

std::string Only;  // the one run asked for, or empty for all

void Run(const char* key, const char* what, int count, const std::function<void()>& once) {
    if (!Only.empty() && Only != key) return;
    // Resident memory is the process's own (anonymous: heap, stacks) and the
    // pages of mapped files (libraries, fonts) it has touched; only the first can leak.
    std::printf("%s\n%8s %12s %12s %12s %12s\n", what, "done", "VmRSS KiB", "since 100", "RssAnon KiB",
                "since 100");
    const auto print = [](int done, long rss, long anon, long rss100, long anon100) {
        std::printf("%8d %12ld %+12ld %12ld %+12ld\n", done, rss, rss - rss100, anon, anon - anon100);
        std::fflush(stdout);
    };
    const long rss0 = StatusKiB("VmRSS"), anon0 = StatusKiB("RssAnon");
    long rssAt100 = rss0, anonAt100 = anon0;
    print(0, rss0, anon0, rss0, anon0);
    for (int i = 1; i <= count; ++i) {
        once();
        if (i % 100 == 0) {
            const long rss = StatusKiB("VmRSS"), anon = StatusKiB("RssAnon");
            if (i == 100) rssAt100 = rss, anonAt100 = anon;
            print(i, rss, anon, rssAt100, anonAt100);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (argc > 2) Only = argv[2];
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.Initialize();

    platform::TPseudoTerminal pty;
    if (!platform::PseudoTerminalOpen(pty)) {
        std::fprintf(stderr, "bench_window_memory: no pseudo-terminal\n");
        return 1;
    }
    const std::string line = "Bench line (" + unit_File::TextToUtf8(pty.SlavePath) + ")";
    platform::TDeviceRecord record;
    record.Properties[platform::TDeviceProperty::FriendlyName] = line;
    platform::SetDeviceListOverride({record});
    // Every pause lets the device side take what was sent, so the line never fills.
    platform::FakeClockStart(1000);
    platform::FakeClockOnWait([&pty] {
        uint8_t buffer[4096];
        for (size_t got = 1; got > 0;)
            if (!platform::PseudoTerminalRead(pty, buffer, sizeof buffer, 0, got)) break;
    });

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dov-bench-memory-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    Tfrm_VAZEZ form;
    unit_File::App.Path = unit_File::Utf8ToText(dir.string() + "/");
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;

    auto* comm = Control<QPushButton>(form, "btn_Comm");
    auto* send = Control<QPushButton>(form, "btn_Send");
    auto* ports = Control<QComboBox>(form, "cmb_Comm");
    auto* commPanel = Control<QWidget>(form, "pnl_Comm");
    const auto transfer = [&](const QString& port) {
        return [&, port] {
            QTest::mouseClick(comm, Qt::LeftButton);
            const int index = ports->findText(port);
            if (index < 0) {
                std::fprintf(stderr, "bench_window_memory: no port %s\n", port.toUtf8().constData());
                std::exit(1);
            }
            ports->setCurrentIndex(index);
            emit ports->activated(index);
            QTest::mouseClick(send, Qt::LeftButton);
            // The send log of a kiosk grows by its own rule; here it starts anew.
            std::filesystem::remove(dir / "SendLog.Dat");
            QApplication::processEvents();
        };
    };
    Run("notcomm", "transfers with Not Comm", count, transfer(QStringLiteral("Not Comm")));
    Run("pty", "transfers to a pseudo-terminal", count, transfer(QString::fromStdString(line)));
    Run("taps", "Comm panel opened and closed by taps", count, [&] {
        QTest::mouseClick(comm, Qt::LeftButton);
        QTest::mouseClick(commPanel, Qt::LeftButton, {}, QPoint(500, 130));
        // As the message loop does between an operator's taps: without it the
        // events that showing and hiding post pile up, which is no leak of the window.
        QApplication::processEvents();
    });
    Run("handlers", "Comm panel opened and closed by its handlers alone", count, [&] {
        comm->click();
        QMetaObject::invokeMethod(commPanel, "clicked");
        QApplication::processEvents();
    });
    std::printf("top-level widgets at the end: %lld\n", static_cast<long long>(QApplication::topLevelWidgets().size()));

    platform::FakeClockStop();
    platform::PseudoTerminalClose(pty);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
