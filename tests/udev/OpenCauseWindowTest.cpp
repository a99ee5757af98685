// SPDX-License-Identifier: MIT
// The window told a device path it cannot open: the console says the cause
// and its remedy after the system's reason, once while the cause stays; the
// status bar shows the cause in short and its tip the whole of it.

#include "UdevTestbed.h"
#include "support/TestWindow.h"
#include "support/TipShown.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace pexa;
using namespace pexa::test;

namespace {

struct WindowCase
{
    const char* name;
    const char* path; // nothing: the path the window starts with
    const char* cause;
    const char* remedy;
    const char* shown; // in the status bar
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << c.name;
}

const auto kWindowCases = std::to_array<WindowCase>({
    {"DefaultPath", nullptr, "/dev/cu.usbserial-A9005aSo is not a Linux device name",
     "press List ports and choose one of the devices it lists (such as /dev/ttyUSB0)",
     "couldn't open /dev/cu.usbserial-A9005aSo: No such file or directory · not a Linux device "
     "name"},
    {"NothingPlugged", "/dev/ttyUSB0",
     "no USB serial adapter is plugged in: nothing is plugged in, or the cable carries power only",
     "plug the adapter in with a cable that carries data; sudo dmesg -w shows what the kernel "
     "makes of it",
     "couldn't open /dev/ttyUSB0: No such file or directory · nothing plugged in"},
    // A tip that looked like markup would show the path without its tags.
    {"MarkupInPath", "/dev/tty.<b>usb", "/dev/tty.<b>usb is not a Linux device name",
     "press List ports and choose one of the devices it lists (such as /dev/ttyUSB0)",
     "couldn't open /dev/tty.<b>usb: No such file or directory · not a Linux device name"},
});

class OpenCauseWindowTest : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(OpenCauseWindowTest, SaysTheCauseOnceAndShowsItInTheStatusBar)
{
    const WindowCase& c = GetParam();
    const UdevTestbed testbed; // no adapter at all
    TestWindow window;
    if (c.path)
        window.setDevicePath(QString::fromUtf8(c.path));
    window.click("openButton");
    window.click("openButton");

    const QString path = QString::fromUtf8(c.path ? c.path : "/dev/cu.usbserial-A9005aSo");
    const QString failed = QStringLiteral("attempting to open port\r"
                                          "couldn't open port for device %1\r"
                                          "reason: No such file or directory\r")
                               .arg(path);
    EXPECT_EQ(window.console().toStdString(),
              (failed + QStringLiteral("cause: %1\rremedy: %2\r").arg(c.cause, c.remedy) + failed)
                  .toStdString());
    EXPECT_EQ(window.linkShown().toStdString(), c.shown);
    // After the status bar's text where the bar cut it short, and alone
    // where the bar has room for it.
    auto& label = *window.widget<QLabel>("linkStatusLabel");
    for (const int width : {window.window().width(), 4000}) {
        window.window().resize(width, window.window().height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString tip = tipShown(label, label.rect().center());
        EXPECT_TRUE(tip.endsWith(QStringLiteral("%1\n%2").arg(c.cause, c.remedy)))
            << width << " px: " << tip.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenCauseWindowTest, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
