// SPDX-License-Identifier: MIT
// Long fault-free runs: no frame lost or reordered, no descriptor or memory
// left behind.

#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "support/ProcessState.h"
#include "support/TestWindow.h"
#include "support/WireRecord.h"
#include "view/PexaView.h"

#include <QProgressBar>

#include <gtest/gtest.h>

#include <cstdio>

using namespace pexa;
using namespace pexa::test;
using sim::SimOptions;
using sim::SimulatedDevice;

namespace {

// Drives a real window against a simulated device on a pseudo-terminal, one clicked poll at a
// time, and checks that long runs lose nothing and leak nothing. One test compares the frame shown
// after each poll with the device's own log of replies. The other turns that log off and compares
// descriptors and resident memory before and after the run. Both finish by checking the Z level, a
// count kept by the device, and a console that shows a single opening of the port.
const QString kOpened = QStringLiteral("attempting to open port\rport opened\r");

class LongRunTest : public ::testing::Test
{
protected:
    explicit LongRunTest(const SimOptions& options = {}) : device(options)
    {
        window.setDevicePath(QString::fromStdString(device.slavePath()));
    }

    void poll() const { window.click("pollOnceButton"); }
    const PexaView& view() { return *window.widget<PexaView>("myView"); }
    int zLevel() { return window.widget<QProgressBar>("myZLevel")->value(); }

    // Declared before the window, so the device exists when its path is handed over and outlives
    // the window on destruction.
    SimulatedDevice device;
    TestWindow window;
};

TEST_F(LongRunTest, EveryFrameOfAThousandPollsReachesTheViewInOrder)
{
    constexpr int kPolls = 1000;
    std::vector<Bytes> shown;
    shown.reserve(kPolls);
    for (int i = 0; i < kPolls; ++i) {
        poll();
        shown.push_back(view().samples());
    }

    const std::vector<Bytes> sent = repliesTo(device.log(), protocol::kFrameRequest);
    // Must hold before the loop below, which indexes both lists by poll number.
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kPolls));
    int wrong = 0;
    for (int i = 0; i < kPolls; ++i) {
        // Every mismatch is counted, but only the first three are printed.
        if (shown[i] != sent[i] && ++wrong <= 3)
            ADD_FAILURE() << "poll " << i << " showed another frame than the device sent";
    }
    EXPECT_EQ(wrong, 0);
    // The device counts the frame requests in registers 14 and 15.
    EXPECT_EQ(zLevel(), kPolls) << "the register reads kept in step too";
    ASSERT_TRUE(window.polls.last);
    EXPECT_EQ(window.polls.last->frame.size(), protocol::kFrameSize)
        << "the last poll's frame whole";
    EXPECT_EQ(window.console(), kOpened);
}

class UnloggedLongRunTest : public LongRunTest
{
protected:
    // A log kept in memory would grow with every poll.
    UnloggedLongRunTest() : LongRunTest(SimOptions{.recordInMemory = false}) {}
};

TEST_F(UnloggedLongRunTest, DescriptorsAndMemoryStayFlatOverTwentyThousandPolls)
{
    constexpr int kWarmUp = 500;
    constexpr int kPolls = 20'000;
    constexpr std::size_t kSlack = 2 << 20;
    const auto fdsAtStart = openDescriptorCount();
    const auto rssAtStart = residentBytes();
    for (int i = 0; i < kWarmUp; ++i)
        poll();
    // The baseline comes after the warm-up, since the first poll opens the port and so adds a
    // descriptor.
    const auto fdsBefore = openDescriptorCount();
    const auto rssBefore = residentBytes();
    for (int i = 0; i < kPolls; ++i)
        poll();
    const auto fdsAfter = openDescriptorCount();
    const auto rssAfter = residentBytes();

    std::printf("descriptors: %zu at start, %zu after %d warm-up polls, %zu after %d more\n",
                fdsAtStart, fdsBefore, kWarmUp, fdsAfter, kPolls);
    EXPECT_EQ(fdsAfter, fdsBefore);
    expectFlatResidentSize(rssAtStart, rssBefore, rssAfter, kSlack);
    EXPECT_EQ(window.pollsDone(), kWarmUp + kPolls);
    // The level is low byte plus 256 times high byte: 20,500 polls read as 20 + 256 * 80.
    EXPECT_EQ(zLevel(), kWarmUp + kPolls) << "every poll made all its exchanges";
    EXPECT_EQ(window.console(), kOpened);
}

} // namespace
