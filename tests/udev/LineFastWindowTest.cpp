// SPDX-License-Identifier: MIT
// Make line fast on an emulated FTDI adapter: the driver's serial-info
// ioctls answered by the test, its latency_timer in the testbed's sysfs.

#include "SerialInfoDriver.h"
#include "UdevTestbed.h"
#include "support/LogLines.h"
#include "support/QtPrinting.h"
#include "support/TestWindow.h"

#include "pexa-sim/SimulatedDevice.h"
#include "posix/UniqueFd.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/serial.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace pexa;
using namespace pexa::test;

namespace {

constexpr int kFlagsFound = ASYNC_SKIP_TEST;
const QString kOpened = QStringLiteral("attempting to open port\rport opened\r"
                                       "warning: the FTDI adapter holds replies for 16 ms "
                                       "(latency_timer), so polls will be slow; lower it with: "
                                       "setserial /dev/ttyUSB0 low_latency, or: echo 1 | sudo tee "
                                       "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer\r");

struct FastCase
{
    const char* name;
    int refusal; // 0: the driver grants it
    const char* says;
};

// What the adapter's sysfs latency_timer holds; port is its usb-serial
// device's sysfs path.
std::string latencyTimerOf(const UdevTestbed& testbed, const std::string& port)
{
    std::ifstream timer(testbed.sysDir().parent_path() / port.substr(1) / "latency_timer");
    std::string value;
    timer >> value;
    return value;
}

void PrintTo(const FastCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineFastTest : public ::testing::TestWithParam<FastCase>
{
protected:
    void SetUp() override
    {
        const std::filesystem::path tty = testbed.addPtyUsbSerial("ttyUSB0");
        port = tty.parent_path().parent_path().string();
        driver = std::make_unique<SerialInfoDriver>(
            testbed, SerialInfoDriver::Adapter{.node = "/dev/ttyUSB0",
                                               .port = port,
                                               .flagsFound = kFlagsFound,
                                               .latencyFound = 16,
                                               .refusal = GetParam().refusal});
        window = std::make_unique<TestWindow>();
    }
    void open()
    {
        window->setDevicePath(QStringLiteral("/dev/ttyUSB0"));
        window->click("openButton");
    }
    QAction& makeLineFast() { return *window->widget<QAction>("actionMakeLineFast"); }
    // The warning and the button beside it, as the status bar shows them.
    QString offeredInStatusBar()
    {
        auto* label = window->widget<QLabel>("slowAdapterLabel");
        auto* button = window->widget<QToolButton>("makeLineFastButton");
        if (!label->isVisible() || !button->isVisible() || !button->isEnabled())
            return {};
        return label->text();
    }
    std::string latencyTimer() { return latencyTimerOf(testbed, port); }

    UdevTestbed testbed;
    std::string port;
    std::unique_ptr<SerialInfoDriver> driver;
    std::unique_ptr<TestWindow> window;
};

TEST_P(LineFastTest, AsksTheDriverSaysWhatCameOfItAndGivesTheFlagsBackAtRelease)
{
    const FastCase& c = GetParam();
    EXPECT_FALSE(makeLineFast().isEnabled()) << "no device held";
    open();
    ASSERT_EQ(window->console(), kOpened);
    ASSERT_TRUE(makeLineFast().isEnabled());
    EXPECT_EQ(offeredInStatusBar(), QStringLiteral("adapter holds replies 16 ms"));
    EXPECT_TRUE(driver->flagsSet().empty()) << "nothing asked before the operator asks";

    window->click("makeLineFastButton");
    EXPECT_EQ(window->console(), kOpened + QString::fromUtf8(c.says));
    EXPECT_EQ(driver->flagsSet(), std::vector<int>{kFlagsFound | ASYNC_LOW_LATENCY});
    if (c.refusal == 0) {
        EXPECT_EQ(latencyTimer(), "1");
        EXPECT_FALSE(makeLineFast().isEnabled()) << "the adapter is fast now";
        EXPECT_EQ(offeredInStatusBar(), QString());
        EXPECT_FALSE(window->widget<QLabel>("slowAdapterLabel")->isVisible());
    } else {
        EXPECT_EQ(latencyTimer(), "16");
        EXPECT_TRUE(makeLineFast().isEnabled()) << "still slow: it may be asked again";
        EXPECT_EQ(offeredInStatusBar(), QStringLiteral("adapter holds replies 16 ms"));
    }

    window.reset(); // pexa lets the device go
    std::vector<int> expected{kFlagsFound | ASYNC_LOW_LATENCY};
    if (c.refusal == 0)
        expected.push_back(kFlagsFound); // only what was changed is set back
    EXPECT_EQ(driver->flagsSet(), expected);
    EXPECT_EQ(driver->flags(), kFlagsFound);
    EXPECT_EQ(latencyTimer(), "16");
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LineFastTest,
    ::testing::Values(
        FastCase{"Granted", 0, "line made fast on device /dev/ttyUSB0: latency 16 \u2192 1 ms\r"},
        FastCase{"RefusedNotPermitted", EPERM,
                 "couldn't make the line fast on device /dev/ttyUSB0: Operation not permitted; to "
                 "set it for good, install the udev rule "
                 "/usr/share/doc/pexa/examples/99-pexa-ftdi-latency.rules\r"},
        FastCase{"RefusedInvalid", EINVAL,
                 "couldn't make the line fast on device /dev/ttyUSB0: Invalid argument; to set it "
                 "for good, install the udev rule "
                 "/usr/share/doc/pexa/examples/99-pexa-ftdi-latency.rules\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// A driver that grants the flag but leaves latency_timer at 16 keeps the
// adapter slow, so Make line fast may be pressed again; the flags found at
// the open, not those of the first grant, are what the release sets back.
TEST(LineFastAgainTest, TheFlagsFoundAtOpenComeBackAtReleaseWithoutLowLatency)
{
    UdevTestbed testbed;
    const std::filesystem::path tty = testbed.addPtyUsbSerial("ttyUSB0");
    const std::string port = tty.parent_path().parent_path().string();
    const SerialInfoDriver driver(testbed, {.node = "/dev/ttyUSB0",
                                            .port = port,
                                            .flagsFound = kFlagsFound,
                                            .latencyFound = 16,
                                            .latencyWhenFast = 16});
    auto window = std::make_unique<TestWindow>();
    window->setDevicePath(QStringLiteral("/dev/ttyUSB0"));
    window->click("openButton");
    ASSERT_EQ(window->console(), kOpened);
    const QString stillSlow =
        QStringLiteral("line made fast on device /dev/ttyUSB0: latency 16 \u2192 16 ms\r");
    auto* makeLineFast = window->widget<QAction>("actionMakeLineFast");
    for (int press = 1; press <= 2; ++press) {
        window->click("makeLineFastButton");
        EXPECT_EQ(window->console(), kOpened + stillSlow.repeated(press));
        EXPECT_TRUE(makeLineFast->isEnabled()) << "still slow after press " << press;
    }
    const int fast = kFlagsFound | ASYNC_LOW_LATENCY;
    ASSERT_EQ(driver.flagsSet(), (std::vector<int>{fast, fast}));

    window.reset(); // pexa lets the device go
    EXPECT_EQ(driver.flagsSet(), (std::vector<int>{fast, fast, kFlagsFound}));
    EXPECT_EQ(driver.flags(), kFlagsFound) << "without low latency";
    EXPECT_EQ(latencyTimerOf(testbed, port), "16");
}

struct RestoreCase
{
    const char* name;
    int refusal;      // why the driver refuses the flags back
    bool pulledOut;   // the adapter is gone (its line hung up) before the release
    const char* says; // the log's line; nothing when nothing is logged
};

void PrintTo(const RestoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineFastRestoreTest : public ::testing::TestWithParam<RestoreCase>
{
};

// A driver that refuses the flags back on an adapter still there is logged
// with the reason; an adapter pulled out took its flags with it, and that is
// not. The console tells the link's story alone.
TEST_P(LineFastRestoreTest, AFlagNotSetBackIsLoggedOnlyWhileTheAdapterIsThere)
{
    const RestoreCase& c = GetParam();
    UdevTestbed testbed;
    const std::filesystem::path tty = testbed.addPtyUsbSerial("ttyUSB0");
    const SerialInfoDriver driver(testbed, {.node = "/dev/ttyUSB0",
                                            .port = tty.parent_path().parent_path().string(),
                                            .flagsFound = kFlagsFound,
                                            .latencyFound = 16,
                                            .restoreRefusal = c.refusal});
    TestWindow window;
    window.setDevicePath(QStringLiteral("/dev/ttyUSB0"));
    window.click("openButton");
    window.click("makeLineFastButton");
    const QString made =
        kOpened + QStringLiteral("line made fast on device /dev/ttyUSB0: latency 16 \u2192 1 ms\r");
    ASSERT_EQ(window.console(), made);
    if (c.pulledOut) {
        testbed.replugLine("/dev/ttyUSB0");
        window.click("pollOnceButton");
        ASSERT_EQ(window.linkShown(), QStringLiteral("/dev/ttyUSB0 · hung up"));
    }

    window.setDevicePath(QStringLiteral("/dev/ttyUSB9"));
    const LogLines log;
    window.click("openButton"); // lets /dev/ttyUSB0 go
    EXPECT_EQ(driver.flagsSet(), (std::vector<int>{kFlagsFound | ASYNC_LOW_LATENCY, kFlagsFound}))
        << "asked to set the flags back";
    std::vector<std::string> logged;
    if (*c.says != '\0')
        logged.emplace_back(c.says);
    EXPECT_EQ(log.startingWith("couldn't put"), logged);
    EXPECT_EQ(window.console(), made + QStringLiteral("attempting to open port\r"
                                                      "couldn't open port for device /dev/ttyUSB9\r"
                                                      "reason: No such file or directory\r"
                                                      "cause: /dev/ttyUSB9 does not exist; there "
                                                      "is /dev/ttyUSB0\r"
                                                      "remedy: open /dev/ttyUSB0 instead; ls -l "
                                                      "/dev/serial/by-id shows each adapter's "
                                                      "stable name\r"));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LineFastRestoreTest,
    ::testing::Values(RestoreCase{"RefusedWhileThere", EPERM, false,
                                  "couldn't put the line of device /dev/ttyUSB0 back as found at "
                                  "open: Operation not permitted"},
                      RestoreCase{"PulledOut", EIO, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An emulated FTDI adapter, slow as found, and the simulator answering at
// the device's end. The device's end reads a hang-up while no one has the
// node open: held open here, it answers from the start.
class LineFastCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(held);
        device.emplace(testbed.deviceFd("/dev/ttyUSB0"));
    }

    UdevTestbed testbed; // its preload and testbed reach the program run
    const std::string port =
        std::filesystem::path(testbed.addPtyUsbSerial("ttyUSB0")).parent_path().parent_path();
    const SerialInfoDriver driver{
        testbed,
        {.node = "/dev/ttyUSB0", .port = port, .flagsFound = kFlagsFound, .latencyFound = 16}};
    const posix::UniqueFd held{::open("/dev/ttyUSB0", O_RDWR | O_NOCTTY | O_CLOEXEC)};
    std::optional<sim::SimulatedDevice> device;
};

// pexa-capture --low-latency asks as Make line fast does, on a device the
// simulator answers, and sets the flags found back as the run ends.
TEST_F(LineFastCaptureTest, LowLatencyAsksTheDriverAndSetsTheFlagsBackAtTheEnd)
{
    QProcess capture;
    capture.start(QStringLiteral(PEXA_CAPTURE_EXECUTABLE),
                  {QStringLiteral("--quiet"), QStringLiteral("--polls"), QStringLiteral("1"),
                   QStringLiteral("--low-latency"), QStringLiteral("/dev/ttyUSB0")});
    ASSERT_TRUE(capture.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(capture.readAllStandardError());
    EXPECT_EQ(capture.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(capture.readAllStandardOutput().contains(R"("whole_frames":1)"));
    EXPECT_TRUE(said.contains(
        QStringLiteral("\nline made fast on device /dev/ttyUSB0: latency 16 \u2192 1 ms\n")))
        << said.toStdString();
    EXPECT_EQ(driver.flagsSet(), (std::vector<int>{kFlagsFound | ASYNC_LOW_LATENCY, kFlagsFound}))
        << "asked once, then set back as the run ends";
    EXPECT_EQ(driver.flags(), kFlagsFound);
    EXPECT_EQ(latencyTimerOf(testbed, port), "16");
}

// A run goes on through the adapter pulled out and plugged back in: the
// driver of the one back, which starts slow again, is asked again, and each
// one gets its flags back as it is let go. (Standard error says each line
// once, so the driver tells.)
TEST_F(LineFastCaptureTest, LowLatencyAsksAgainAfterTheDeviceIsBack)
{
    QProcess capture;
    capture.start(QStringLiteral(PEXA_CAPTURE_EXECUTABLE),
                  {QStringLiteral("--quiet"), QStringLiteral("--low-latency"),
                   QStringLiteral("/dev/ttyUSB0")});
    const auto driverSets = [&](std::size_t count) {
        for (QDeadlineTimer deadline(30000);
             driver.flagsSet().size() < count && !deadline.hasExpired();)
            capture.waitForFinished(10);
        return driver.flagsSet().size() >= count;
    };
    const int fast = kFlagsFound | ASYNC_LOW_LATENCY;
    ASSERT_TRUE(driverSets(1));
    ASSERT_EQ(driver.flagsSet(), std::vector<int>{fast});

    device.reset(); // nothing may wait on the line as it is pulled out
    testbed.replugLine("/dev/ttyUSB0");
    device.emplace(testbed.deviceFd("/dev/ttyUSB0"));
    EXPECT_TRUE(driverSets(3)) << "asked again once back";

    capture.terminate();
    ASSERT_TRUE(capture.waitForFinished(30000));
    EXPECT_EQ(driver.flagsSet(), (std::vector<int>{fast, kFlagsFound, fast, kFlagsFound}))
        << "asked at each open, set back at each release";
    EXPECT_EQ(driver.flags(), kFlagsFound);
    EXPECT_EQ(latencyTimerOf(testbed, port), "16");
}

} // namespace
