// SPDX-License-Identifier: MIT
#include "platform/Application.h"

#include "platform/MainWindow.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace pexa {

namespace {
// Runs the windowed program, from the display check to the end of the event loop. Quit signals
// cross into that loop through this pipe: the handler writes a byte, and the notifier on the read
// end calls quit().
int signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    // A handler may call only async-signal-safe functions: write() is one, quit() is not.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop like closing the window does, so the
// held device is closed and its line settings restored.
void quitOnSignals(QApplication& app)
{
    // Without the pipe the signals keep their present action, by default ending the process at
    // once.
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
    // A variable set but empty counts as unset.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}
} // namespace

int applicationMain(int argc, char** argv)
{
    // Checked first, because QApplication aborts the process when it finds no usable display.
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "pexa: no display: set DISPLAY or WAYLAND_DISPLAY (or run under xvfb-run)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pexa"));
    QApplication::setDesktopFileName(QStringLiteral("pexa"));
    quitOnSignals(app);
    MainWindow window;
    window.show();
    return app.exec();
}

} // namespace pexa
