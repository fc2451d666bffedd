// The window tests' entry: the program's own application object (so an
// exception that leaves a handler reaches the error box as in the program),
// on Qt's offscreen platform unless the environment names another.
#include <gtest/gtest.h>

#include <cstdio>

#include "unit_VAZEZ_Application.h"

namespace {

// The offscreen platform says at every window that it cannot pass size hints on.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietMessages);
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication Application(argc, argv);
    Application.Initialize();
    // An open list ignores a release within the double-click interval of its
    // opening; the tests choose at once.
    QApplication::setDoubleClickInterval(0);
    return RUN_ALL_TESTS();
}
