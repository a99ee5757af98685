#include "platform/Application.h"

#include "platform/MainWindow.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace pexa {

namespace {
int signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop like closing the window does, so the
// held device is closed and its line settings restored.
void quitOnSignals(QApplication& app)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QApplication::quit);
    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool haveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// Qt meets a platform that cannot start (a display that cannot be reached,
// an unknown QT_QPA_PLATFORM) with a list of plugins, advice to reinstall and
// an abort. While QApplication starts, its messages are held back: a fatal
// one ends pexa with one line and status 1, the others go out once it has
// started.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

void holdWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, context.category, text});
        return;
    }
    // Qt's first word on the matter names the cause ("could not connect to
    // display :9"); the fatal one only says that nothing started.
    const QString cause = heldMessages.empty() ? text : heldMessages.front().text;
    std::fprintf(stderr,
                 "pexa: cannot use the display: %s (check DISPLAY, WAYLAND_DISPLAY and "
                 "QT_QPA_PLATFORM, or run under xvfb-run)\n",
                 qPrintable(cause));
    std::fflush(stderr);
    std::_Exit(1);
}

void holdStartMessages()
{
    qInstallMessageHandler(holdWhileStarting);
}

void releaseStartMessages()
{
    qInstallMessageHandler(nullptr);
    for (const auto& message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
}
} // namespace

int applicationMain(int argc, char** argv)
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "pexa: no display: set DISPLAY or WAYLAND_DISPLAY (or run under xvfb-run)\n");
        return 1;
    }
    holdStartMessages();
    QApplication app(argc, argv);
    releaseStartMessages();
    QApplication::setApplicationName(QStringLiteral("pexa"));
    QApplication::setDesktopFileName(QStringLiteral("pexa"));
    quitOnSignals(app);
    MainWindow window;
    window.show();
    return app.exec();
}

} // namespace pexa
