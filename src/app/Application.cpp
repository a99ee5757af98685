// SPDX-License-Identifier: MIT
#include "app/Application.h"

#include "app/MainWindow.h"
#include "core/PollHistory.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/QuitSignals.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "text/PrintableText.h"
#include "widgets/Controls.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pexa {

namespace {
bool haveDisplay()
{
    constexpr std::array kDisplayVariables{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    return std::ranges::any_of(kDisplayVariables, [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    });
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
    // display :9"); the fatal one only says that nothing started. It quotes
    // the environment's display name, outside text like any other.
    const QString cause = heldMessages.empty() ? text : heldMessages.front().text;
    const std::string shownCause = text::printable(cause.toStdString());
    std::fprintf(stderr,
                 "pexa: cannot use the display: %s (check DISPLAY, WAYLAND_DISPLAY and "
                 "QT_QPA_PLATFORM, or run under xvfb-run)\n",
                 shownCause.c_str());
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

int runWindow(char** argv, const CommandLine& commandLine)
{
    holdStartMessages();
    // pexa takes no option of Qt's: whatever follows the program's name is
    // its own, a device named "-reverse" after "--" included.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    releaseStartMessages();
    QApplication::setApplicationName(QStringLiteral("pexa"));
    QApplication::setDesktopFileName(QStringLiteral("pexa"));
    const QuitSignals quitSignals(app);
    // Its socket notifier needs the application: made after it, gone before.
    SerialPortList portList;
    // Fed by the window's poller from its first poll; outlives the window.
    PollHistory history(std::chrono::duration<double>(std::chrono::hours(1)) *
                        commandLine.historyHours);
    MainWindow window(AppServices{.clock = Clock::system(),
                                  .portList = portList,
                                  .readTimeout = SerialPort::kStandardReadTimeout,
                                  .history = &history});
    if (commandLine.device)
        window.setDevicePath(*commandLine.device);
    window.show();
    return QApplication::exec();
}
} // namespace

int applicationMain(int argc, char** argv)
{
    const CommandLine commandLine = readCommandLine(argc, argv);
    if (commandLine.exitStatus)
        return *commandLine.exitStatus;
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "pexa: no display: set DISPLAY or WAYLAND_DISPLAY (or run under xvfb-run)\n");
        return 1;
    }
    const int status = runWindow(argv, commandLine);
    // The window, and with it the device, is gone: the line is as found.
    QuitSignals::endAsTheSignalAsked();
    return status;
}

} // namespace pexa
