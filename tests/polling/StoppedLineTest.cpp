// SPDX-License-Identifier: MIT
// Polling a device whose line has IXON on (kept as found) and which stops
// the host's output with XOFF: writes fail after the read time-out instead
// of freezing the front end, polling goes on, and once the device sends XON the
// polls go out whole.

#include "core/WindowlessRig.h"
#include "protocol/PollTable.h"
#include "serial/SerialPort.h"
#include "support/ScriptedDevice.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;

namespace {

const Bytes kRegisterRequests(protocol::kPollRegisters.begin(), protocol::kPollRegisters.end());

TEST(StoppedLine, PollingGoesOnWhileWritesFailAndRunOffIsTakenBetweenPolls)
{
    ScriptedDevice device([](std::uint8_t request) {
        return request == protocol::kFrameRequest ? Bytes(protocol::kFrameSize, 0x80) : Bytes{0x01};
    });
    termios settings = device.pty().settings();
    settings.c_iflag |= IXON;
    device.pty().setSettings(settings);
    // The device's XOFF spans a known part of the second write: its timing is
    // set against the product's time-out.
    SessionRig rig(SerialPort::kStandardReadTimeout);
    ASSERT_TRUE(rig.session.open(device.path()).succeeded());

    device.pty().stopHostOutput();
    // Long enough for the first poll's frame request to fail (after 1 s),
    // soon enough for its register requests to go out.
    std::thread flowControl([&] {
        std::this_thread::sleep_for(1500ms);
        device.pty().startHostOutput();
    });
    rig.session.run(true);
    const auto frameRequests = [&] {
        const Bytes received = device.received();
        return std::count(received.begin(), received.end(), protocol::kFrameRequest);
    };
    const bool polling = QTest::qWaitFor([&] { return frameRequests() >= 2; }, 15000);
    rig.session.run(false);
    flowControl.join();
    ASSERT_TRUE(polling) << "polling did not go on";

    // The first poll lost its frame request; every later one went out whole,
    // and none was cut short by Run off.
    const Bytes received = device.received();
    constexpr std::size_t kPoll = protocol::kPollRequests.size();
    const auto lost = std::ssize(kRegisterRequests);
    ASSERT_GE(received.size(), kRegisterRequests.size() + 2 * kPoll);
    EXPECT_EQ(Bytes(received.begin(), received.begin() + lost), kRegisterRequests);
    const Bytes later(received.begin() + lost, received.end());
    ASSERT_EQ(later.size() % kPoll, 0U);
    for (std::size_t poll = 0; poll < later.size() / kPoll; ++poll) {
        Bytes expected = {protocol::kFrameRequest};
        expected.insert(expected.end(), kRegisterRequests.begin(), kRegisterRequests.end());
        EXPECT_EQ(Bytes(later.begin() + static_cast<std::ptrdiff_t>(kPoll * poll),
                        later.begin() + static_cast<std::ptrdiff_t>(kPoll * (poll + 1))),
                  expected)
            << "poll " << poll + 2;
    }
    QTest::qWait(200); // four ticks' worth
    EXPECT_EQ(device.received(), received) << "no poll after Run is off";
}

} // namespace
