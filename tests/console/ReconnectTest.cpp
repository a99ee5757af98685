// SPDX-License-Identifier: MIT
// A held device that goes away is dropped, so the same path reopens by
// itself once the device is back.

#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/ProcessState.h"
#include "support/ScriptedDevice.h"
#include "support/WireRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// Each frame holds frameValue alone; any other request is answered 0.
ScriptedDevice::Script answeringWith(std::uint8_t frameValue)
{
    // The value is captured by copy, since the returned script is called long after this function
    // has ended.
    return [frameValue](std::uint8_t request) {
        if (request == protocol::kFrameRequest)
            return Bytes(protocol::kFrameSize, frameValue);
        return Bytes{0};
    };
}

class Reconnect : public ::testing::Test, protected SessionRig
{
protected:
    Reconnect() { session.start(); }
    qsizetype openAttempts() const
    {
        return console.text.count(QStringLiteral("attempting to open port\r"));
    }
};

TEST_F(Reconnect, HungUpDeviceIsReopenedThroughItsLinkWithoutTheOperator)
{
    PathLink link;
    auto first = std::make_unique<ScriptedDevice>(answeringWith(1));
    link.pointAt(first->path());

    session.setDevicePath(link.path());
    session.poll();
    ASSERT_TRUE(linkIs(status.last, LinkStatus::State::Held, link.path()));

    // The device goes away between polls; the poll under way still makes
    // all its exchanges, which give nothing.
    first->hangUp();
    session.poll();
    EXPECT_EQ(openAttempts(), 1) << "the hung-up handle is kept until the next poll";
    EXPECT_TRUE(linkIs(status.last, LinkStatus::State::HungUp, link.path()));

    ScriptedDevice second(answeringWith(2));
    link.pointAt(second.path());
    first.reset();
    session.poll();

    EXPECT_EQ(second.received(),
              Bytes(protocol::kPollRequests.begin(), protocol::kPollRequests.end()));
    EXPECT_EQ(console.text, "attempting to open port\rport opened\r"
                            "attempting to open port\rport opened\r");
    EXPECT_TRUE(linkIs(status.last, LinkStatus::State::Held, link.path()));
}

TEST_F(Reconnect, SilentDeviceKeepsItsHandle)
{
    ScriptedDevice silent([](std::uint8_t) { return Bytes{}; });
    session.setDevicePath(silent.path());
    static_cast<void>(session.get()); // two reads, each timing out
    static_cast<void>(session.get());
    EXPECT_EQ(openAttempts(), 1) << "the handle is kept";
    EXPECT_TRUE(linkIs(status.last, LinkStatus::State::Held, silent.path()));
    EXPECT_EQ(silent.received(), (Bytes{0x00, 0x01, 0x00, 0x01}));
}

TEST_F(Reconnect, RemovalNoticeForTheHeldDeviceDropsIt)
{
    ScriptedDevice device(answeringWith(3));
    ASSERT_TRUE(session.open(device.path()).succeeded());
    ASSERT_EQ(descriptorsOn(device.path()), 2) << "the line's own and the held one";

    auto unrelated = std::make_shared<SerialPort>("/dev/ttyUSB9", "ttyUSB9", "usb");
    emit portList.portsRemoved({SerialPortList::kRemovedPortsKey, {unrelated}});
    ASSERT_EQ(descriptorsOn(device.path()), 2) << "another device's removal changes nothing";

    auto removed = std::make_shared<SerialPort>(device.path(), "pts", "pty");
    emit portList.portsRemoved({SerialPortList::kRemovedPortsKey, {removed}});
    EXPECT_EQ(status.last.state(), LinkStatus::State::NoDevice);
    EXPECT_EQ(descriptorsOn(device.path()), 1) << "the held descriptor is closed";

    static_cast<void>(session.open(device.path()));
    EXPECT_EQ(descriptorsOn(device.path()), 2) << "the same path opens again";
}

} // namespace
