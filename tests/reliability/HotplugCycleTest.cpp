// SPDX-License-Identifier: MIT
// Adapters plugged in and out many times: every change reaches the list and
// the session's console, and nothing piles up in the process.

#include "UdevTestbed.h"
#include "core/WindowlessRig.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/EntryDescription.h"
#include "support/ProcessState.h"
#include "support/QtPrinting.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace pexa;
using namespace pexa::test;

namespace {

// Generous: only reached when a notice never comes.
constexpr int kNoticeDeadlineMs = 30'000;

TEST(HotplugCycle, TwoHundredPlugsAndUnplugsAllShowAndLeaveNothingBehind)
{
    constexpr int kCycles = 200;
    constexpr int kWarmUp = 20;
    constexpr std::size_t kSlack = 2 << 20;

    UdevTestbed testbed; // before the session: its device list asks udev at start-up
    SessionRig rig;
    rig.session.start();
    int added = 0;
    int removed = 0;
    QObject counter; // the counting connections' lifetime
    QObject::connect(&rig.portList, &SerialPortList::portsAdded, &counter, [&] { ++added; });
    QObject::connect(&rig.portList, &SerialPortList::portsRemoved, &counter, [&] { ++removed; });
    const auto listed = [&] {
        std::vector<std::string> names;
        for (const auto& port : rig.portList.availablePorts())
            names.push_back(port->name());
        return names;
    };

    const auto fdsAtStart = descriptorTargets();
    const auto rssAtStart = residentBytes();
    std::vector<std::string> fdsBefore;
    std::size_t rssBefore = 0;
    int addsShown = 0;
    int removesShown = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle == kWarmUp) {
            fdsBefore = descriptorTargets();
            rssBefore = residentBytes();
        }
        // Names never repeat: umockdev keeps some state of a removed node.
        const std::string name = "ttyUSB" + std::to_string(cycle);
        const std::string tty = testbed.addUsbSerial(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return added == cycle + 1; }, kNoticeDeadlineMs))
            << "plug " << cycle;
        ASSERT_EQ(listed(), std::vector<std::string>{name});
        const QString entry = expectedEntryDescription(*rig.portList.availablePorts().front());
        // Unplugged at the USB device, four levels above its tty.
        testbed.remove(std::filesystem::path(tty)
                           .parent_path()
                           .parent_path()
                           .parent_path()
                           .parent_path()
                           .string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return removed == cycle + 1; }, kNoticeDeadlineMs))
            << "unplug " << cycle;
        ASSERT_TRUE(listed().empty());

        // The console of each cycle is cleared once checked, so that its
        // growth does not hide what the cycles themselves keep.
        const QString console = rig.console.text;
        ASSERT_EQ(console, QStringLiteral("didAddPorts:\raddedPorts:\r  %1\r"
                                          "didRemovePorts:\rremovedPorts:\r  %1\r")
                               .arg(entry))
            << "cycle " << cycle;
        addsShown += static_cast<int>(console.count(QStringLiteral("didAddPorts:")));
        removesShown += static_cast<int>(console.count(QStringLiteral("didRemovePorts:")));
        rig.console.text.clear();
    }
    const auto fdsAfter = descriptorTargets();
    const auto rssAfter = residentBytes();

    std::printf("descriptors: %zu at start, %zu after %d warm-up cycles, %zu after %d in all\n",
                fdsAtStart.size(), fdsBefore.size(), kWarmUp, fdsAfter.size(), kCycles);
    EXPECT_EQ(addsShown, kCycles);
    EXPECT_EQ(removesShown, kCycles);
    EXPECT_EQ(fdsAfter, fdsBefore);
    expectFlatResidentSize(rssAtStart, rssBefore, rssAfter, kSlack);
}

} // namespace
