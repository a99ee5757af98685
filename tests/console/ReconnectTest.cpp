// SPDX-License-Identifier: MIT
// A held device that goes away is dropped, so the same path reopens by
// itself once the device is back.

#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/ProcessState.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "support/WireRecord.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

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

TEST(Reconnect, HungUpDeviceIsReopenedThroughItsLinkWithoutTheOperator)
{
    // The window is given the link's path once and keeps it for the whole test. Only the target of
    // the link moves, so a reopening has to follow the link anew.
    PathLink link;
    // Held by pointer so that the first device can be destroyed in the middle of the test, after
    // the link has been moved to the second.
    auto first = std::make_unique<ScriptedDevice>(answeringWith(1));
    link.pointAt(first->path());

    TestWindow window;
    window.setDevicePath(QString::fromStdString(link.path()));
    window.click("pollOnceButton");
    auto* status = window.widget<QLabel>("linkStatusLabel");
    ASSERT_EQ(status->text(),
              QString::fromStdString(link.path()) + QStringLiteral(" · 57600 baud"));

    // The device goes away between polls; the poll under way still makes
    // all its exchanges, which give nothing.
    first->hangUp();
    // This poll still runs on the held handle, so the count of open attempts stays at 1. Dropping
    // the handle and opening again fall to the next click.
    window.click("pollOnceButton");
    EXPECT_EQ(window.openAttempts(), 1) << "the hung-up handle is kept until the next poll";
    EXPECT_EQ(status->text(), QString::fromStdString(link.path()) + QStringLiteral(" · hung up"));

    ScriptedDevice second(answeringWith(2));
    link.pointAt(second.path());
    first.reset();
    window.click("pollOnceButton");

    // The poll that reopens also does its full work: the new device gets the whole request table,
    // in order, from that one click.
    EXPECT_EQ(second.received(),
              Bytes(protocol::kPollRequests.begin(), protocol::kPollRequests.end()));
    // Two open attempts and nothing between them: the hang-up shows in the status label, not in
    // the console.
    EXPECT_EQ(window.console(), "attempting to open port\rport opened\r"
                                "attempting to open port\rport opened\r");
    EXPECT_EQ(status->text(),
              QString::fromStdString(link.path()) + QStringLiteral(" · 57600 baud"));
}

TEST(Reconnect, SilentDeviceKeepsItsHandle)
{
    // An empty reply makes reads time out while the line itself stays up, which must not be taken
    // for a hang-up.
    ScriptedDevice silent([](std::uint8_t) { return Bytes{}; });
    TestWindow window;
    window.setDevicePath(QString::fromStdString(silent.path()));
    window.click("getButton"); // two reads, each timing out after 1 s
    window.click("getButton");
    EXPECT_EQ(window.openAttempts(), 1) << "the handle is kept";
    EXPECT_EQ(window.linkShown(),
              QString::fromStdString(silent.path()) + QStringLiteral(" · 57600 baud"));
    // Each Get sends 0x00 and then 0x01, and the second click repeats both on the same handle
    // although the first brought no answer.
    EXPECT_EQ(silent.received(), (Bytes{0x00, 0x01, 0x00, 0x01}));
}

TEST(Reconnect, RemovalNoticeForTheHeldDeviceDropsIt)
{
    ScriptedDevice device(answeringWith(3));
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.path()));
    window.click("openButton");
    ASSERT_EQ(descriptorsOn(device.path()), 2) << "the line's own and the held one";

    auto unrelated = std::make_shared<SerialPort>("/dev/ttyUSB9", "ttyUSB9", "usb");
    emit window.portList.portsRemoved({SerialPortList::kRemovedPortsKey, {unrelated}});
    ASSERT_EQ(descriptorsOn(device.path()), 2) << "another device's removal changes nothing";

    // This object is new to the window and shares only the path with the held device, so the path
    // has to be enough for the match.
    auto removed = std::make_shared<SerialPort>(device.path(), "pts", "pty");
    emit window.portList.portsRemoved({SerialPortList::kRemovedPortsKey, {removed}});
    EXPECT_EQ(window.linkShown(), QStringLiteral("no device"));
    EXPECT_EQ(descriptorsOn(device.path()), 1) << "the held descriptor is closed";

    window.click("openButton");
    EXPECT_EQ(descriptorsOn(device.path()), 2) << "the same path opens again";
}

} // namespace
