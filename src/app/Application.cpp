#include "app/Application.h"

#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/QuitSignals.h"
#include "serial/SerialPortList.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace pexa {

namespace {
bool haveDisplay()
{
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
    if (const auto status = handleCommandLine(argc, argv))
        return *status;
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "pexa: no display: set DISPLAY or WAYLAND_DISPLAY (or run under xvfb-run)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pexa"));
    QApplication::setDesktopFileName(QStringLiteral("pexa"));
    const QuitSignals quitSignals(app);
    // Its socket notifier needs the application: made after it, gone before.
    SerialPortList portList;
    MainWindow window(AppServices{Clock::system(), portList});
    window.show();
    return app.exec();
}

} // namespace pexa
