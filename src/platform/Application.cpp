#include "platform/Application.h"

#include "platform/MainWindow.h"
#include "platform/QuitSignals.h"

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
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "pexa: no display: set DISPLAY or WAYLAND_DISPLAY (or run under xvfb-run)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pexa"));
    QApplication::setDesktopFileName(QStringLiteral("pexa"));
    const QuitSignals quitSignals(app);
    MainWindow window;
    window.show();
    return app.exec();
}

} // namespace pexa
