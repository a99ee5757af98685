// SPDX-License-Identifier: MIT
// What the window learns of an adapter from udev: the device field completes
// from the devices present and their by-id links, and an FTDI adapter whose
// latency timer slows the polls is named in the console.

#include "UdevTestbed.h"
#include "pexa-sim/SimulatedDevice.h"
#include "posix/UniqueFd.h"
#include "protocol/DeviceProtocol.h"
#include "support/TestWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// Checks the main window against adapters in a mock udev tree. A test plugs in its adapters and
// sets their attributes, creates the window, then works its widgets and compares completions,
// console text, labels and tips. Later plug events reach the window only while the event loop
// runs, so those tests wait with qWaitFor. The two parameterised suites vary the latency timer,
// one looking at the moment of opening and the other at a poll answered slowly.
const QString kById0 =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9005aSo-if00-port0");
const QString kById1 =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");

class AdapterDetailsWindowTest : public ::testing::Test
{
protected:
    // An adapter as udev names it, with its by-id and by-path links.
    std::string plug(const std::string& name, const QString& byId)
    {
        std::string tty = testbed.addUsbSerial(name);
        // DEVLINKS is one string with the links separated by spaces. The by-path link is there to
        // be left out: the expected completions hold only by-id links and nodes.
        const std::string links =
            byId.toStdString() + " /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
        testbed.setProperty(tty, "DEVLINKS", links);
        return tty;
    }
    QLineEdit& deviceField() { return *window->widget<QLineEdit>("deviceTextField"); }
    QStringList completions()
    {
        // A model of another type gives an empty list, which fails the caller's comparison instead
        // of dereferencing null.
        auto* model = qobject_cast<QStringListModel*>(deviceField().completer()->model());
        return model ? model->stringList() : QStringList();
    }

    UdevTestbed testbed; // before the window: its device list asks udev at start-up
    // Declared after the testbed, so it is destroyed first, and left empty until the test has
    // plugged in its devices.
    std::unique_ptr<TestWindow> window;
};

TEST_F(AdapterDetailsWindowTest, DeviceFieldCompletesFromByIdLinksFirstThenNodes)
{
    plug("ttyUSB0", kById0);
    window = std::make_unique<TestWindow>();
    ASSERT_NE(deviceField().completer(), nullptr);
    EXPECT_EQ(completions(), (QStringList{kById0, QStringLiteral("/dev/ttyUSB0")}));

    const std::string second = plug("ttyUSB1", kById1);
    // Each adapter contributes a link and a node, so two adapters make four entries.
    EXPECT_TRUE(QTest::qWaitFor([&] { return completions().size() == 4; }, 5000))
        << completions().join(u' ').toStdString();
    // The links are in sorted order, not in order of arrival: A1B2C3 comes before A9005aSo because
    // "1" sorts before "9".
    EXPECT_EQ(completions(), (QStringList{kById1, kById0, QStringLiteral("/dev/ttyUSB0"),
                                          QStringLiteral("/dev/ttyUSB1")}));
    testbed.remove(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return completions().size() == 2; }, 5000))
        << completions().join(u' ').toStdString();
}

TEST_F(AdapterDetailsWindowTest, PickingACompletionAndPressingEnterOpensIt)
{
    plug("ttyUSB0", kById0);
    window = std::make_unique<TestWindow>();
    window->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window->window()));
    deviceField().setFocus();
    deviceField().clear();
    // This prefix fits the node but not the link, which goes on with "/dev/serial", so one
    // completion is left.
    QTest::keyClicks(&deviceField(), QStringLiteral("/dev/tt"));
    QAbstractItemView* popup = deviceField().completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    EXPECT_EQ(deviceField().completer()->completionCount(), 1);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(deviceField().text(), QStringLiteral("/dev/ttyUSB0"));
    // The Return sent to the popup only put the choice into the field; this second one, sent to
    // the field, starts the open.
    QTest::keyClick(&deviceField(), Qt::Key_Return);
    // The node is listed in udev but does not exist.
    EXPECT_TRUE(window->console().startsWith(
        "attempting to open port\rcouldn't open port for device /dev/ttyUSB0\r"))
        << window->console().toStdString();
}

// A device listed under a name that would reorder the field: the completion
// shows its bytes written \xHH, and picking it opens the node by its bytes.
TEST_F(AdapterDetailsWindowTest, PickingACompletionOpensItsBytes)
{
    testbed.addPtyUsbSerial("ttyUSB\u202e0");
    window = std::make_unique<TestWindow>();
    window->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window->window()));
    EXPECT_EQ(completions(), QStringList{QStringLiteral(R"(/dev/ttyUSB\xe2\x80\xae0)")});
    deviceField().setFocus();
    deviceField().clear();
    QTest::keyClicks(&deviceField(), QStringLiteral("/dev/tt"));
    QAbstractItemView* popup = deviceField().completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(deviceField().text(), QStringLiteral(R"(/dev/ttyUSB\xe2\x80\xae0)"));
    QTest::keyClick(&deviceField(), Qt::Key_Return);
    EXPECT_EQ(window->console().toStdString(), "attempting to open port\rport opened\r");
    EXPECT_EQ(window->linkShown().toStdString(), R"(/dev/ttyUSB\xe2\x80\xae0 · 57600 baud)");
}

struct LatencyCase
{
    // Also becomes the suffix of the test's name, where GoogleTest accepts only letters, digits
    // and underscores.
    const char* name;
    const char* vendor;
    const char* latencyTimer; // nullptr: the driver has none
    bool warned;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const LatencyCase& c, std::ostream* out)
{
    *out << c.name;
}

class AdapterLatencyTest : public AdapterDetailsWindowTest,
                           public ::testing::WithParamInterface<LatencyCase>
{
};

TEST_P(AdapterLatencyTest, ASlowFtdiTimerIsNamedAfterPortOpened)
{
    const LatencyCase& c = GetParam();
    const std::filesystem::path tty = testbed.addPtyUsbSerial("ttyUSB0");
    // In sysfs the tty folder is <usb device>/<interface>/<port>/tty/ttyUSB0. Two levels up is the
    // port, which holds latency_timer, and two more lead to the USB device, which holds idVendor.
    const std::string port = tty.parent_path().parent_path().string();
    const std::string usbDevice = tty.parent_path().parent_path().parent_path().parent_path();
    testbed.setAttribute(usbDevice, "idVendor", c.vendor);
    if (c.latencyTimer)
        testbed.setAttribute(port, "latency_timer", c.latencyTimer);
    window = std::make_unique<TestWindow>();
    window->setDevicePath(QStringLiteral("/dev/ttyUSB0"));
    window->click("openButton");

    QString expected = QStringLiteral("attempting to open port\rport opened\r");
    if (c.warned)
        expected += QStringLiteral(
            "warning: the FTDI adapter holds replies for 16 ms (latency_timer), so polls will "
            "be slow; lower it with: setserial /dev/ttyUSB0 low_latency, or: echo 1 | sudo tee "
            "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer\r");
    // The whole console is compared straight after the click, so the warning has to be written
    // during the open, and an extra line fails the cases that expect none.
    EXPECT_EQ(window->console(), expected);
    EXPECT_EQ(window->widget<QAction>("actionMakeLineFast")->isEnabled(), c.warned)
        << "Make line fast is offered only for a slow FTDI adapter";
    // isVisible is true only if the parents are shown as well, which holds because TestWindow
    // shows its window on construction.
    EXPECT_EQ(window->widget<QLabel>("slowAdapterLabel")->isVisible(), c.warned);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, AdapterLatencyTest,
    ::testing::Values(LatencyCase{"FtdiAtTheDefault16ms", "0403", "16", true},
                      LatencyCase{"FtdiLoweredTo1ms", "0403", "1", false},
                      LatencyCase{"FtdiTimerNotANumber", "0403", "16 ms", false},
                      LatencyCase{"FtdiTimerPastAByte", "0403", "1600", false},
                      LatencyCase{"OtherVendorWithoutTimer", "067b", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies slow to start, from an FTDI adapter: the health's tip names the
// latency remedy while the timer is above 1 ms, and only then.
struct SlowReplyCase
{
    const char* name;
    // Must not be null, unlike the field in LatencyCase: the test sets the attribute without
    // checking.
    const char* latencyTimer;
    bool remedyNamed;
};

void PrintTo(const SlowReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class SlowReplyTest : public AdapterDetailsWindowTest,
                      public ::testing::WithParamInterface<SlowReplyCase>
{
};

TEST_P(SlowReplyTest, TheHealthTipNamesTheLatencyRemedyForAnFtdiAdapter)
{
    const SlowReplyCase& c = GetParam();
    const std::filesystem::path tty = testbed.addPtyUsbSerial("ttyUSB0");
    testbed.setAttribute(tty.parent_path().parent_path().parent_path().parent_path(), "idVendor",
                         "0403");
    testbed.setAttribute(tty.parent_path().parent_path(), "latency_timer", c.latencyTimer);
    // Held open here too, so the device's end does not read as hung up
    // before the window opens the node.
    const posix::UniqueFd held(::open("/dev/ttyUSB0", O_RDWR | O_NOCTTY | O_CLOEXEC));
    sim::SimulatedDevice device(
        testbed.deviceFd("/dev/ttyUSB0"), {.script = [](std::uint8_t request) {
            // 20 ms makes each reply slow to start, yet keeps it well inside the 200 ms read
            // time-out that TestWindow uses by default.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return request == protocol::kFrameRequest ? std::vector<std::uint8_t>(256, 0x11)
                                                      : std::vector<std::uint8_t>(1, 0x01);
        }});
    window = std::make_unique<TestWindow>();
    window->setDevicePath(QStringLiteral("/dev/ttyUSB0"));
    window->click("pollOnceButton");

    auto* health = window->widget<QLabel>("linkHealthLabel");
    // This general advice is expected with either timer value. Waiting for it first shows that the
    // tip has been updated, so a missing remedy in the 1 ms case is not just a tip read too early.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return health->toolTip().contains(QStringLiteral("an adapter that holds replies back"));
    })) << health->toolTip().toStdString();
    const QString remedy = QStringLiteral(
        "This FTDI adapter holds them for 16 ms: the Device menu's Make line fast, or "
        "setserial /dev/ttyUSB0 low_latency, makes that 1 ms");
    // The leading newline requires the remedy to be a line of its own, and endsWith requires it to
    // be the last one.
    EXPECT_EQ(health->toolTip().endsWith(u'\n' + remedy), c.remedyNamed)
        << health->toolTip().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Adapters, SlowReplyTest,
                         ::testing::Values(SlowReplyCase{"FtdiAtTheDefault16ms", "16", true},
                                           SlowReplyCase{"FtdiLoweredTo1ms", "1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
