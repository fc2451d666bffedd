// The application object: the look, the message loop, paint-only and full
// processing of messages, the standard error box; see unit_VAZEZ_Application.h.
#include "unit_VAZEZ_Application.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/runtime.h"
#include "platform/terminal.h"
#include "unit_File.h"
#include "unit_VAZEZ_Scale.h"
#include "unit_VAZEZ_Shims.h"

namespace {

// Where a Tahoma may lie when fontconfig does not know it: Debian's fonts-wine
// keeps one outside fontconfig's folders; a copy may also sit beside the program.
QStringList TahomaFiles() {
    const QString here = QCoreApplication::applicationDirPath();
    return {
        here + "/fonts/tahoma.ttf",       here + "/fonts/tahomabd.ttf",
        "/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf",
        "/usr/lib/wine/fonts/tahoma.ttf",   "/usr/lib/wine/fonts/tahomabd.ttf",
        "/usr/share/fonts/truetype/wine/tahoma.ttf",
    };
}

// Sans faces whose widths come closest to Tahoma's, best first.
const QStringList TahomaStandIns = {"DejaVu Sans Condensed", "Liberation Sans", "Arial", "DejaVu Sans"};

QString TahomaFamilyFound;

}  // namespace

namespace {

// The platform plug-in and its options where the environment names none: the
// build's choice for the OS (DOV_QPA_PLATFORM, empty for Qt's own default).
// On Windows it picks the DirectWrite font engine: with GDI's the 16 px labels
// come out with broken strokes where GDI has no hinting of its own (wine).
int& WithPlatformDefault(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && DOV_QPA_PLATFORM[0] != '\0')
        qputenv("QT_QPA_PLATFORM", DOV_QPA_PLATFORM);
    return argc;
}

// While the application object connects to the window system, Qt's messages are
// held back: a start that fails ends with one line of ours instead of Qt's
// advice to reinstall and an abort.
QtMessageHandler HandlerBeforeStart = nullptr;
QString ProgramName;
std::vector<std::pair<QtMsgType, QString>> HeldMessages;

void HoldStartMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        HeldMessages.emplace_back(type, message);
        return;
    }
    std::fprintf(stderr,
                 "%s: the window needs a graphical session (an X11 or Wayland display) and could not open one.\n",
                 qPrintable(ProgramName));
    std::fflush(stderr);
    std::_Exit(1);
}

int& HoldStartMessages(int& argc, char** argv) {
    // Under Wayland Qt draws every title bar itself, with minimise and maximise
    // even on a dialog of fixed size, and a maximised message box that keeps its
    // size ends the connection. The main window has no frame; no window gets one.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    platform::RuntimeFolderPrepare();
    // The desktop's scale in whole screen pixels: the window draws what Qt would draw at a fraction.
    TakeDesktopScale();
    ProgramName = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QStringLiteral("VAZ_EZ");
    HeldMessages.clear();
    HandlerBeforeStart = qInstallMessageHandler(HoldStartMessage);
    return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(HoldStartMessages(WithPlatformDefault(argc), argv), argv) {
    qInstallMessageHandler(HandlerBeforeStart);
    // The session opened: what Qt said on the way is told as it would have been.
    for (const auto& [type, message] : std::exchange(HeldMessages, {})) {
        if (HandlerBeforeStart)
            HandlerBeforeStart(type, QMessageLogContext(), message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

void TApplication::Initialize() {
    // A send log past the file-size limit is a failed write the operator is told of.
    platform::WriteSignalsIgnore();
    // Fusion everywhere, so that no desktop theme changes the touch sizes.
    setStyle(new TTouchStyle);
    // And Fusion's own colours: the Windows theme would bring the system's.
    setPalette(style()->standardPalette());

    if (!QFontDatabase::hasFamily("Tahoma")) {
        for (const QString& file : TahomaFiles())
            if (QFile::exists(file))
                QFontDatabase::addApplicationFont(file);
    }
    if (QFontDatabase::hasFamily("Tahoma")) {
        TahomaFamilyFound = "Tahoma";
    } else {
        QStringList present;
        for (const QString& family : TahomaStandIns)
            if (QFontDatabase::hasFamily(family))
                present << family;
        QFont::insertSubstitutions("Tahoma", present);
        TahomaFamilyFound = present.isEmpty() ? QFont().defaultFamily() : present.first();
    }
    QFont base = font();
    base.setFamily("Tahoma");
    setFont(base);
}

QString TApplication::TahomaFamily() {
    return TahomaFamilyFound;
}

int TApplication::Run(QWidget& mainForm) {
    mainForm.show();
    // Without a window manager (a kiosk) nothing else gives the window the focus.
    mainForm.activateWindow();
    return exec();
}

void TApplication::Terminate() {
    QCoreApplication::exit(0);
}

namespace {

// Input that reached the application while only painting was allowed, to be
// delivered at the next full processing of messages, in its order.
bool HoldingInput = false;
std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> HeldInput;

bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::Wheel: case QEvent::KeyPress: case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: case QEvent::TouchBegin: case QEvent::TouchUpdate: case QEvent::TouchEnd:
    case QEvent::TouchCancel: case QEvent::TabletPress: case QEvent::TabletRelease: case QEvent::TabletMove:
    case QEvent::ContextMenu: case QEvent::Gesture: case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

}  // namespace

void TApplication::ProcessPaintEvents() {
    // The window system's input stays queued by the flag; input posted inside
    // the program is held here, so no tap is taken early either way.
    HoldingInput = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    HoldingInput = false;
    for (auto& [receiver, event] : std::exchange(HeldInput, {}))
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
}

void TApplication::ProcessMessages() {
    // The platform keeps the input a paint-only pass set aside in a queue of
    // its own and looks at it again only when woken: the X11 reader wakes the
    // dispatcher for new events only, so a tap made in a pause would wait for
    // the next event from the server, long after the transfer.
    if (QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher())
        dispatcher->wakeUp();
    QCoreApplication::processEvents();
    // Windows turns its queued messages into Qt's events during that pass and
    // delivers them at the start of the next one: a second pass takes them now,
    // not a frame later.
    QCoreApplication::processEvents();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    if (HoldingInput && IsInput(event->type())) {
        HeldInput.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }
    bool result = true;
    RunHandler([&] { result = QApplication::notify(receiver, event); });
    return result;
}

void TApplication::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(QStringLiteral("An unexpected error stopped the last action"));
    }
}

void TApplication::ShowException(const std::exception& error) {
    ShowException(QString::fromUtf8(error.what()));
}

void TApplication::ShowException(const QString& message) {
    // The standard error box ends a message with one full stop.
    const QString text = QString::fromStdU16String(unit_File::WithFullStop(message.toStdU16String()));
    ShowMessageBox(QMessageBox::Critical, text, activeWindow());
}

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

namespace {

// The text with places to break in every word too long for a line (a long path
// or name): after each path delimiter and at least every 40 characters, so that
// it wraps inside the box instead of running past its edge. The breaks are
// invisible; shorter words stay as they are.
QString BreakableText(const QString& text) {
    constexpr qsizetype Longest = 40;
    QString out;
    out.reserve(text.size() + text.size() / Longest + 8);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at;
        while (end < text.size() && !text[end].isSpace()) ++end;
        if (end - at <= Longest) {
            out += text.mid(at, end - at);
        } else {
            qsizetype run = 0;
            for (qsizetype i = at; i < end; ++i) {
                out += text[i];
                if (text[i] == u'/' || text[i] == u'\\' || ++run >= Longest) {
                    out += QChar(0x200B);
                    run = 0;
                }
            }
        }
        for (at = end; at < text.size() && text[at].isSpace(); ++at) out += text[at];
    }
    return out;
}

}  // namespace

void ShowMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* over) {
    QPointer<QWidget> window = over ? over->window() : nullptr;
    QMessageBox box(icon, ApplicationTitle(), BreakableText(text), QMessageBox::Ok, window);
    // No maximise or minimise button, and the box keeps the size it is laid out
    // for: under Wayland a maximised box that keeps its size ends the connection
    // and the program with it. There, where Qt would draw the title bar itself,
    // the box has no frame at all; elsewhere the platform's title bar stays.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        flags |= Qt::FramelessWindowHint;
    box.setWindowFlags(flags);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(LayoutPixels(27));
    box.setFont(font);
    box.button(QMessageBox::Ok)->setMinimumSize(LayoutPixels(121), LayoutPixels(49));
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    box.exec();
    if (window && window->isVisible())
        window->activateWindow();
}
