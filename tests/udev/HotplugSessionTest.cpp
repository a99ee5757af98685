// SPDX-License-Identifier: MIT
// Devices plugged in and out, as the session's console and polling see them.

#include "UdevTestbed.h"
#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "pexa-sim/SimulatedDevice.h"
#include "serial/SerialPort.h"
#include "support/ProcessState.h"
#include "support/WireRecord.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

class HotplugSessionTest : public ::testing::Test
{
protected:
    bool consoleShows(const QString& text, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return console().contains(text); }, timeoutMs);
    }
    void startSession()
    {
        rig = std::make_unique<WindowlessSession>();
        rig->session.start();
    }
    const QString& console() const { return rig->console.text; }

    UdevTestbed testbed; // before the session: its device list asks udev at start-up
    CoreApplication app;
    std::unique_ptr<WindowlessSession> rig;
};

// A device behind a pty-backed node. The node is held open here too: with no
// descriptor of it open, the device's end of the pty reads as hung up.
class PluggedDevice
{
public:
    PluggedDevice(UdevTestbed& testbed, const std::string& node)
        : m_held(::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)),
          m_device(testbed.deviceFd(node))
    {
    }
    ~PluggedDevice()
    {
        m_device.stop();
        ::close(m_held);
    }
    const sim::SimulatedDevice& device() const { return m_device; }

private:
    int m_held;
    sim::SimulatedDevice m_device;
};

// Plugs in a pty-backed adapter that can be unplugged and plugged back in.
// umockdev cannot make a pty-backed node of the same name twice in one
// testbed, so the node is moved aside while unplugged (opening it fails as
// with a real unplug) and udev is told of the removal and the return.
class Replug
{
public:
    Replug(UdevTestbed& testbed, const std::string& name)
        : m_testbed(testbed), m_sysfs(testbed.addPtyUsbSerial(name)),
          m_node(testbed.sysDir().parent_path() / "dev" / name),
          m_aside(m_node.string() + ".unplugged")
    {
    }
    void unplug()
    {
        std::filesystem::rename(m_node, m_aside);
        m_testbed.uevent(m_sysfs, "remove");
    }
    void plugBack()
    {
        std::filesystem::rename(m_aside, m_node);
        m_testbed.uevent(m_sysfs, "add");
    }

private:
    UdevTestbed& m_testbed;
    std::string m_sysfs;
    std::filesystem::path m_node, m_aside;
};

std::size_t framesRequested(const sim::SimulatedDevice& device)
{
    return static_cast<std::size_t>(std::ranges::count(requestsTaken(device.log()), 0x41));
}

TEST_F(HotplugSessionTest, ListShowsDevicesPresentThenThosePluggedInAndNotThoseUnplugged)
{
    testbed.addUsbSerial("ttyUSB0");
    startSession();
    EXPECT_EQ(console(), "") << "devices present at start are not reported";
    rig->session.listDevices();
    EXPECT_EQ(console(), "ttyUSB0:/dev/ttyUSB0\r");

    const std::string added = testbed.addUsbSerial("ttyUSB1");
    ASSERT_TRUE(consoleShows("didAddPorts:\raddedPorts:\r  <SerialPort: address: "));
    EXPECT_TRUE(
        console().contains("name: ttyUSB1, path: /dev/ttyUSB1, type: usb, fileHandle: (null), "
                           "fileDescriptor: -1>\r"));
    testbed.remove(added);
    ASSERT_TRUE(consoleShows("didRemovePorts:\rremovedPorts:\r  <SerialPort: "));

    const qsizetype before = console().size();
    rig->session.listDevices();
    EXPECT_EQ(console().mid(before), "ttyUSB0:/dev/ttyUSB0\r");
    EXPECT_EQ(console().count("didAddPorts:"), 1);
    EXPECT_EQ(console().count("didRemovePorts:"), 1);
}

TEST_F(HotplugSessionTest, EmptyListAddsNothing)
{
    startSession();
    rig->session.listDevices();
    EXPECT_EQ(console(), "");
}

struct HeldPath
{
    const char* name;
    bool throughLink;
};

void PrintTo(const HeldPath& held, std::ostream* out)
{
    *out << held.name;
}

class HotplugPathTest : public HotplugSessionTest, public ::testing::WithParamInterface<HeldPath>
{
};

// The device is held by its node or through a stable link, as udev makes
// them under /dev/serial/by-id. The removal names the node itself: a handle
// held through the link is matched by the node that the link leads to.
TEST_P(HotplugPathTest, PollingResumesByItselfWhenTheDeviceIsPluggedBackIn)
{
    Replug adapter(testbed, "ttyUSB0");
    auto plugged = std::make_unique<PluggedDevice>(testbed, "/dev/ttyUSB0");
    const std::string linkName = "usb-FTDI_FT232R_USB_UART_A9005aSo-if00-port0";
    const auto byId = testbed.sysDir().parent_path() / "dev/serial/by-id";
    const auto makeLink = [&] {
        std::filesystem::create_directories(byId);
        std::filesystem::create_symlink("../../ttyUSB0", byId / linkName);
    };
    if (GetParam().throughLink)
        makeLink();
    const std::string path =
        GetParam().throughLink ? "/dev/serial/by-id/" + linkName : "/dev/ttyUSB0";
    startSession();
    rig->session.setDevicePath(path);
    rig->session.run(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return framesRequested(plugged->device()) >= 3; }, 5000))
        << qPrintable(console());

    // The held handle is among the descriptors on the device's line.
    const std::string heldTarget = plugged->device().slavePath();
    std::vector<int> heldFds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        if (descriptorTarget(fd) == heldTarget)
            heldFds.push_back(fd);
    }
    ASSERT_FALSE(heldFds.empty());
    plugged.reset();
    std::filesystem::remove(byId / linkName);
    adapter.unplug();
    ASSERT_TRUE(consoleShows("didRemovePorts:"));
    EXPECT_TRUE(consoleShows(
        QStringLiteral("couldn't open port for device %1\r").arg(QString::fromStdString(path))))
        << "the handle on the unplugged device is let go, and polls try the path again";
    EXPECT_EQ(rig->status.last.state(), LinkStatus::State::OpenFailed);
    EXPECT_EQ(rig->status.last.path(), path);
    EXPECT_EQ(rig->status.last.failureReason(), "No such file or directory");
    // Its number may have gone to a socket opened since: what it refers to tells.
    for (const int fd : heldFds)
        EXPECT_NE(descriptorTarget(fd), heldTarget) << "the old descriptor is closed";

    adapter.plugBack();
    if (GetParam().throughLink)
        makeLink();
    plugged = std::make_unique<PluggedDevice>(testbed, "/dev/ttyUSB0");
    EXPECT_TRUE(consoleShows("didAddPorts:"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return framesRequested(plugged->device()) >= 3; }, 5000))
        << "polls reach the device again without the operator doing anything";
    rig->session.run(false);
    EXPECT_TRUE(linkIs(rig->status.last, LinkStatus::State::Held, path));
}

INSTANTIATE_TEST_SUITE_P(Paths, HotplugPathTest,
                         ::testing::Values(HeldPath{"Node", false}, HeldPath{"ByIdLink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
