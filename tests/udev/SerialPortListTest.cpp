// SPDX-License-Identifier: MIT
// The serial device list against real libudev, on a umockdev testbed.

#include "UdevTestbed.h"

#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <tuple>

namespace pexa {
namespace {

using test::UdevTestbed;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Generous: only reached when a notice never comes.
constexpr int kNoticeDeadlineMs = 30'000;

// Plugs, unplugs and re-announces emulated serial devices in a umockdev testbed, and compares what
// SerialPortList lists and posts with expected values. The fixture turns ports into Entry values
// and signals into Notice records, which pile up in notices as the Qt event loop runs. Tests
// prepare the testbed, call list.start(), and call settle() before checking that nothing more was
// posted, since a notice that must not come can't be waited for directly. Two parameterised suites
// reuse the fixture: one sends uevents that must change nothing, the other adds kinds of device
// before and after the start.
struct Entry
{
    std::string name;
    std::string path;
    std::string type;
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the entry in
// words rather than as raw bytes.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.name << " at " << entry.path << " (" << entry.type << ")";
}

// Keeps the order of the ports, which the tests rely on when they compare with ElementsAre. The
// values are copied out, so two different handles for the same device give equal entries.
std::vector<Entry> entries(const std::vector<std::shared_ptr<SerialPort>>& ports)
{
    std::vector<Entry> result;
    result.reserve(ports.size());
    for (const auto& port : ports)
        result.push_back({port->name(), port->path(), port->type()});
    return result;
}

// A notice as a receiver reads it.
struct Notice
{
    std::string signal;
    std::string key;
    std::vector<Entry> ports;
    std::vector<std::shared_ptr<SerialPort>> handles = {}; // the entries themselves

    // Leaves handles out: the notices made by added() and removed() carry none, and would
    // otherwise never equal a received one. Tests that care which handle was posted compare
    // handles themselves.
    bool operator==(const Notice& other) const
    {
        return std::tie(signal, key, ports) == std::tie(other.signal, other.key, other.ports);
    }
};

constexpr const char* kAdded = "portsAdded";
constexpr const char* kRemoved = "portsRemoved";

// Takes the texts at the moment of delivery and keeps the shared pointers beside them, so a test
// can still compare a handle's identity after its port has left the list.
Notice read(const char* signal, const SerialPortsChange& change)
{
    return {signal, change.key, entries(change.ports), change.ports};
}

void PrintTo(const Notice& notice, std::ostream* out)
{
    *out << notice.signal << ", " << notice.key << ":";
    for (const Entry& entry : notice.ports) {
        *out << " ";
        PrintTo(entry, out);
    }
}

// Builds the notice expected for one portsAdded signal. The key is part of the comparison, so a
// signal that carried the other signal's key would fail the test.
Notice added(std::vector<Entry> ports)
{
    return {kAdded, SerialPortList::kAddedPortsKey, std::move(ports)};
}

Notice removed(std::vector<Entry> ports)
{
    return {kRemoved, SerialPortList::kRemovedPortsKey, std::move(ports)};
}

const Entry kUsb0{"ttyUSB0", "/dev/ttyUSB0", "usb"};
const Entry kUsb1{"ttyUSB1", "/dev/ttyUSB1", "usb"};

// Records what the list posts, waiting on the Qt event loop for it.
class SerialPortListTest : public ::testing::Test
{
protected:
    // Both connections are made before a test can call start(), so a notice posted during the
    // start is recorded too. The two signals feed one vector, which keeps their relative order for
    // the tests to check.
    SerialPortListTest()
    {
        QObject::connect(&list, &SerialPortList::portsAdded, [this](const SerialPortsChange& c) {
            notices.push_back(read(kAdded, c));
        });
        QObject::connect(&list, &SerialPortList::portsRemoved, [this](const SerialPortsChange& c) {
            notices.push_back(read(kRemoved, c));
        });
    }

    // Runs the event loop until the condition holds and returns true at once when it does; false
    // means the deadline of 30 seconds passed first.
    static bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, kNoticeDeadlineMs);
    }

    // The count is a running total since the fixture was made, not the number of new notices:
    // after one plug-in and one unplug a test waits for 2. Notices that settle() erased no longer
    // count.
    bool waitForNotices(std::size_t count)
    {
        return waitFor([&] { return notices.size() >= count; });
    }

    // Whether every uevent sent so far reached the list in time. uevents
    // arrive in order, so a throwaway adapter plugged in and out now is seen
    // after them; its notices are dropped.
    [[nodiscard]] bool settle()
    {
        // A test must not use this name for a device of its own, because settle() erases the
        // notices that name it alone.
        const std::string throwaway = "ttyUSB99";
        const auto isThrowaway = [&](const Notice& notice) {
            return notice.ports.size() == 1 && notice.ports.front().name == throwaway;
        };
        // The adapter is added and removed without running the event loop in between;
        // addUsbSerial() returns the sysfs path that remove() needs.
        testbed.remove(testbed.addUsbSerial(throwaway));
        // Waits for the removal, the later of the two notices. Stopping at the plug-in notice
        // would let the removal arrive after the erase below and turn up in the test's own checks.
        const bool settled = waitFor([&] {
            return std::ranges::any_of(notices, [&](const Notice& notice) {
                return notice.signal == kRemoved && isThrowaway(notice);
            });
        });
        // Drops both the plug-in and the removal notice, also when the wait timed out, so notices
        // holds just what the test itself caused.
        std::erase_if(notices, isThrowaway);
        return settled;
    }

    // First: the testbed must exist before the list first calls libudev.
    UdevTestbed testbed;
    // What a test does to the testbed while the list starts.
    std::function<void()> whileStarting;
    // whileStarting is looked up when the list calls back, not when the list is built, so a test
    // can assign it in its body before start(). Left empty, it does nothing.
    SerialPortList list{[this] {
        if (whileStarting)
            whileStarting();
    }};
    std::vector<Notice> notices;
};

TEST_F(SerialPortListTest, EmptyTestbedGivesEmptyList)
{
    list.start();

    EXPECT_THAT(list.availablePorts(), IsEmpty());
    // settle() succeeds only if the throwaway's removal was posted, so the empty result below also
    // shows that the list was listening, not merely silent.
    ASSERT_TRUE(settle());
    EXPECT_THAT(notices, IsEmpty());
}

TEST_F(SerialPortListTest, PlugAndUnplugAfterStart)
{
    testbed.addUsbSerial("ttyUSB0");
    list.start();
    ASSERT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0));

    const std::string usb1 = testbed.addUsbSerial("ttyUSB1");
    ASSERT_TRUE(waitForNotices(1));
    ASSERT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0, kUsb1));
    // Holding the handle keeps the object alive past the unplug, so its address can't be reused by
    // another port and the identity check after the removal stays meaningful.
    const std::shared_ptr<SerialPort> listed = list.availablePorts().back();
    EXPECT_THAT(notices.front().handles, ElementsAre(listed))
        << "the notice names the listed handle";

    testbed.remove(usb1);
    ASSERT_TRUE(waitForNotices(2));
    EXPECT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0));
    EXPECT_THAT(notices.back().handles, ElementsAre(listed))
        << "the notice names the handle taken out";

    ASSERT_TRUE(settle());
    // Compares the whole record after settling, so a repeated or late notice would fail here
    // although both waits above were met.
    EXPECT_THAT(notices, ElementsAre(added({kUsb1}), removed({kUsb1})));
}

TEST_F(SerialPortListTest, PlugInWhileStartingIsListedOnceAndNotAnnounced)
{
    testbed.addUsbSerial("ttyUSB0");
    // Assigned before start(), which is what triggers it: the adapter appears during the start
    // rather than before or after it.
    whileStarting = [&] { testbed.addUsbSerial("ttyUSB1"); };

    list.start();

    EXPECT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0, kUsb1));
    // The same plug-in can be seen both as a device present and as a uevent still queued. Settling
    // lets such a uevent arrive, and the checks after it would catch a second entry or a notice.
    ASSERT_TRUE(settle());
    EXPECT_THAT(notices, IsEmpty());
    EXPECT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0, kUsb1));
}

TEST_F(SerialPortListTest, UnplugWhileStartingIsNeitherListedNorAnnounced)
{
    const std::string usb1 = testbed.addUsbSerial("ttyUSB1");
    // The adapter is present when start() is called and gone before it returns, so the list must
    // end without it even if it was seen on the way.
    whileStarting = [&] { testbed.remove(usb1); };

    list.start();

    EXPECT_THAT(entries(list.availablePorts()), IsEmpty());
    ASSERT_TRUE(settle());
    EXPECT_THAT(notices, IsEmpty());
}

TEST_F(SerialPortListTest, UnplugMatchesTheNodeEvenWhenTheParentsAreGone)
{
    const std::string tty = testbed.addUsbSerial("ttyUSB0");
    list.start();

    // What udev reports last on a real unplug: the port, with the adapter
    // above it already out of sysfs.
    const std::filesystem::path sys = testbed.sysDir();
    // Climbs from the tty's parent to /sys and deletes the uevent file of each directory passed.
    // For example, /sys/devices/x becomes devices/x below the testbed's sysfs directory, and its
    // uevent file goes. A directory without one is no error, as remove() then just returns false.
    // The path must lie under /sys, or the loop would never meet its end.
    for (auto parent = std::filesystem::path(tty).parent_path(); parent != "/sys";
         parent = parent.parent_path())
        std::filesystem::remove(sys / parent.lexically_relative("/sys") / "uevent");
    testbed.remove(tty);

    ASSERT_TRUE(settle());
    // The notice still has the type "usb", although the parents are no longer there to be asked
    // when the removal arrives.
    EXPECT_THAT(notices, ElementsAre(removed({kUsb0})));
    EXPECT_THAT(list.availablePorts(), IsEmpty());
}

TEST_F(SerialPortListTest, SecondStartChangesNothing)
{
    testbed.addUsbSerial("ttyUSB0");
    list.start();
    ASSERT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0));
    const std::shared_ptr<SerialPort> first = list.availablePorts().front();

    list.start();
    testbed.addUsbSerial("ttyUSB1");

    ASSERT_TRUE(settle());
    EXPECT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0, kUsb1));
    // Compares the pointers, not the texts: the second start must keep the existing handle, not
    // replace it with an equal one.
    EXPECT_EQ(list.availablePorts().front(), first);
    // Exactly one notice for the later plug-in; a second start that listened twice could post it
    // twice.
    EXPECT_THAT(notices, ElementsAre(added({kUsb1})));
}

// uevents that must leave the list as it is, sent with these present at
// start: a USB serial port (its sysfs path is passed), a virtual console and
// an empty legacy UART slot.
struct QuietEvent
{
    const char* name;
    std::function<void(UdevTestbed&, const std::string& port)> send;
};

void PrintTo(const QuietEvent& event, std::ostream* out)
{
    *out << event.name;
}

class QuietEventTest : public SerialPortListTest, public ::testing::WithParamInterface<QuietEvent>
{
};

TEST_P(QuietEventTest, PostsNothing)
{
    const std::string port = testbed.addUsbSerial("ttyUSB0");
    // Adds the two devices the list leaves out, so that the removal cases have something real to
    // remove. Parents come before their children in the text.
    testbed.addFromString("P: /devices/virtual/tty/tty1\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/tty1\n\n"
                          "P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n\n"
                          "P: /devices/platform/serial8250/tty/ttyS2\nE: SUBSYSTEM=tty\n"
                          "E: DEVNAME=/dev/ttyS2\nA: type=0\n");
    list.start();

    // For the removal cases the port's path goes unused; the other two send their uevent for the
    // port already listed.
    GetParam().send(testbed, port);

    ASSERT_TRUE(settle());
    EXPECT_THAT(notices, IsEmpty());
    EXPECT_THAT(entries(list.availablePorts()), ElementsAre(kUsb0));
}

// The removals concern devices that were never listed, so no portsRemoved may follow. The repeated
// "add" must not give a second ttyUSB0 entry, and "change" must not be taken for a plug-in or an
// unplug.
INSTANTIATE_TEST_SUITE_P(
    SerialPortList, QuietEventTest,
    ::testing::Values(QuietEvent{"VirtualConsoleRemoved",
                                 [](UdevTestbed& testbed, const std::string&) {
                                     testbed.remove("/sys/devices/virtual/tty/tty1");
                                 }},
                      QuietEvent{"EmptyUartSlotRemoved",
                                 [](UdevTestbed& testbed, const std::string&) {
                                     testbed.remove("/sys/devices/platform/serial8250/tty/ttyS2");
                                 }},
                      QuietEvent{"ListedPortAddedAgain",
                                 [](UdevTestbed& testbed, const std::string& port) {
                                     testbed.uevent(port, "add");
                                 }},
                      QuietEvent{"ListedPortChanged",
                                 [](UdevTestbed& testbed, const std::string& port) {
                                     testbed.uevent(port, "change");
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// One kind of tty device in umockdev's text format, and how the list shows
// it (nothing: left out).
struct DeviceKind
{
    const char* name;
    const char* description;
    std::optional<Entry> listedAs;
};

void PrintTo(const DeviceKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class DeviceKindTest : public SerialPortListTest, public ::testing::WithParamInterface<DeviceKind>
{
protected:
    // Gives one entry or none, so the same comparison serves the kinds that are listed and those
    // left out.
    static std::vector<Entry> expectedEntries()
    {
        const auto& listedAs = GetParam().listedAs;
        return listedAs ? std::vector{*listedAs} : std::vector<Entry>{};
    }
};

TEST_P(DeviceKindTest, PresentAtStart)
{
    testbed.addFromString(GetParam().description);

    list.start();

    // Checked before the event loop has run: the devices present must be in the list by the time
    // start() returns, and they are not announced.
    EXPECT_EQ(entries(list.availablePorts()), expectedEntries());
    ASSERT_TRUE(settle());
    EXPECT_THAT(notices, IsEmpty());
}

TEST_P(DeviceKindTest, PluggedInAfterStart)
{
    list.start();

    testbed.addFromString(GetParam().description);

    // Settling comes first in both cases, because a kind that is left out posts nothing to wait
    // for.
    ASSERT_TRUE(settle());
    EXPECT_EQ(entries(list.availablePorts()), expectedEntries());
    if (GetParam().listedAs)
        EXPECT_THAT(notices, ElementsAre(added(expectedEntries())));
    else
        EXPECT_THAT(notices, IsEmpty());
}

// The expected type names the bus behind the port, not always its direct parent: ttyUSB3 sits
// below a usb-serial device yet is "usb", and ttyS4 sits below two serial-base devices yet is
// "pci". ttyS1 and ttyS2 share the same platform parent and differ in the type attribute, 4 being
// listed and 0 left out. ttyS5 has type 4 but no DEVNAME, so it is left out as well. The virtual
// devices have no parent in their descriptions.
INSTANTIATE_TEST_SUITE_P(
    SerialPortList, DeviceKindTest,
    ::testing::Values(
        DeviceKind{"UsbSerialAdapter",
                   "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4\n"
                   "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n\n"
                   "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0\n"
                   "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
                   "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/ttyUSB3\n"
                   "E: SUBSYSTEM=usb-serial\n\n"
                   "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/ttyUSB3/tty/ttyUSB3\n"
                   "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyUSB3\n",
                   Entry{"ttyUSB3", "/dev/ttyUSB3", "usb"}},
        DeviceKind{"UsbModem",
                   "P: /devices/pci0000:00/0000:00:14.0/usb1/1-5\n"
                   "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n\n"
                   "P: /devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0\n"
                   "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
                   "P: /devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0/tty/ttyACM0\n"
                   "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyACM0\n",
                   Entry{"ttyACM0", "/dev/ttyACM0", "usb"}},
        DeviceKind{"PciUartBehindSerialCorePorts",
                   "P: /devices/pci0000:00/0000:00:16.3\nE: SUBSYSTEM=pci\n\n"
                   "P: /devices/pci0000:00/0000:00:16.3/0000:00:16.3:0\n"
                   "E: SUBSYSTEM=serial-base\nE: DEVTYPE=ctrl\n\n"
                   "P: /devices/pci0000:00/0000:00:16.3/0000:00:16.3:0/0000:00:16.3:0.0\n"
                   "E: SUBSYSTEM=serial-base\nE: DEVTYPE=port\n\n"
                   "P: /devices/pci0000:00/0000:00:16.3/0000:00:16.3:0/0000:00:16.3:0.0/tty/ttyS4\n"
                   "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS4\nA: type=4\n",
                   Entry{"ttyS4", "/dev/ttyS4", "pci"}},
        DeviceKind{"PnpUart",
                   "P: /devices/pnp0/00:01\nE: SUBSYSTEM=pnp\n\n"
                   "P: /devices/pnp0/00:01/tty/ttyS0\n"
                   "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS0\nA: type=4\n",
                   Entry{"ttyS0", "/dev/ttyS0", "pnp"}},
        DeviceKind{"PlatformUart",
                   "P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n\n"
                   "P: /devices/platform/serial8250/tty/ttyS1\n"
                   "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS1\nA: type=4\n",
                   Entry{"ttyS1", "/dev/ttyS1", "platform"}},
        DeviceKind{"EmptyLegacyUartSlot",
                   "P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n\n"
                   "P: /devices/platform/serial8250/tty/ttyS2\n"
                   "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS2\nA: type=0\n",
                   std::nullopt},
        DeviceKind{"VirtualConsole",
                   "P: /devices/virtual/tty/tty1\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/tty1\n",
                   std::nullopt},
        DeviceKind{"LegacyPseudoTerminal",
                   "P: /devices/virtual/tty/ptyp0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ptyp0\n",
                   std::nullopt},
        DeviceKind{"PortWithoutDeviceNode",
                   "P: /devices/pnp0/00:02\nE: SUBSYSTEM=pnp\n\n"
                   "P: /devices/pnp0/00:02/tty/ttyS5\nE: SUBSYSTEM=tty\nA: type=4\n",
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pexa
