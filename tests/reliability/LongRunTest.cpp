// SPDX-License-Identifier: MIT
// Long fault-free runs of the session without a window: no frame lost or
// reordered, no descriptor or memory left behind.

#include "core/WindowlessRig.h"
#include "pexa-sim/SimulatedDevice.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "support/ProcessState.h"
#include "support/WireRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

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

class LongRunTest : public ::testing::Test, protected SessionRig
{
protected:
    explicit LongRunTest(const SimOptions& options = {}) : device(options)
    {
        session.start();
        session.setDevicePath(device.slavePath());
    }

    std::optional<int> z() const { return values.of(protocol::DeviceValue::Z); }

    SimulatedDevice device;
};

TEST_F(LongRunTest, EveryFrameOfAThousandPollsReachesTheFrameSinkInOrder)
{
    constexpr int kPolls = 1000;
    std::vector<Bytes> shown;
    shown.reserve(kPolls);
    for (int i = 0; i < kPolls; ++i) {
        session.poll();
        shown.push_back(frame.last);
    }

    const std::vector<Bytes> sent = repliesTo(device.log(), protocol::kFrameRequest);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kPolls));
    int wrong = 0;
    for (int i = 0; i < kPolls; ++i) {
        if (shown[i] != sent[i] && ++wrong <= 3)
            ADD_FAILURE() << "poll " << i << " showed another frame than the device sent";
    }
    EXPECT_EQ(wrong, 0);
    // The device counts the frame requests in registers 14 and 15.
    EXPECT_EQ(z(), kPolls) << "the register reads kept in step too";
    ASSERT_TRUE(polls.last);
    EXPECT_EQ(polls.last->frame.size(), protocol::kFrameSize) << "the last poll's frame whole";
    EXPECT_EQ(console.text, kOpened);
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
        session.poll();
    const auto fdsBefore = openDescriptorCount();
    const auto rssBefore = residentBytes();
    for (int i = 0; i < kPolls; ++i)
        session.poll();
    const auto fdsAfter = openDescriptorCount();
    const auto rssAfter = residentBytes();

    std::printf("descriptors: %zu at start, %zu after %d warm-up polls, %zu after %d more\n",
                fdsAtStart, fdsBefore, kWarmUp, fdsAfter, kPolls);
    EXPECT_EQ(fdsAfter, fdsBefore);
    expectFlatResidentSize(rssAtStart, rssBefore, rssAfter, kSlack);
    EXPECT_EQ(polls.count, kWarmUp + kPolls);
    EXPECT_EQ(z(), kWarmUp + kPolls) << "every poll made all its exchanges";
    EXPECT_EQ(console.text, kOpened);
}

} // namespace
