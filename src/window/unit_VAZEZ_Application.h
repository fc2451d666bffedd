// The application object TApplication, and the window's message boxes.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

// The application object. Initialize sets the look every installation shares
// (Fusion, Tahoma). An exception that leaves an event handler is shown in the
// standard error box by RunHandler, and the program goes on: the window runs
// its handlers through it, and notify does for any other event, as a last stop.
class TApplication : public QApplication {
    Q_OBJECT
public:
    // Without a graphical session to open (no display, or one that cannot be
    // reached) the program says so in one line on standard error and ends
    // with exit code 1, where Qt alone would abort with a core dump.
    TApplication(int& argc, char** argv);

    void Initialize();
    // Shows the window maximised and runs the message loop until Terminate.
    int Run(QWidget& mainForm);
    // Ends the message loop at its next turn; a running handler finishes first.
    static void Terminate();

    bool notify(QObject* receiver, QEvent* event) override;

    // Lets the windows repaint (paint, expose, resize) and takes no input: the
    // operator's taps and keys wait for the next full processing of messages.
    static void ProcessPaintEvents();
    // The full processing of messages: everything that arrived before it, the
    // taps and keys a paint-only pass set aside included, is handled here.
    static void ProcessMessages();

    // Runs the handler; an exception that leaves it goes to the standard error
    // box, the rest of the handler is skipped. Qt is not exception-safe, so the
    // catch sits at the handler's edge, before Qt's event delivery is unwound.
    static void RunHandler(const std::function<void()>& handler);

    // The standard error box: the exception's message, an OK button.
    static void ShowException(const std::exception& error);
    static void ShowException(const QString& message);

    // The family every font of the window uses: Tahoma when it is installed or
    // found in a known place, else the sans face that comes closest to it.
    static QString TahomaFamily();
};

// The application's name for box captions: the executable's name.
QString ApplicationTitle();

// A modal message box with an OK button, sized for a finger like the rest of
// the window. Afterwards the window it was shown over has the focus again, also
// where no window manager hands it back.
void ShowMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* over);
