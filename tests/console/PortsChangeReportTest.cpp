// SPDX-License-Identifier: MIT
// The device-change reports in the console: the list's key, then one entry
// description a line.

#include "core/WindowlessRig.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/EntryDescription.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pexa;
using namespace pexa::test;

namespace {

class PortsChangeReport : public ::testing::Test, protected SessionRig
{
protected:
    PortsChangeReport() { session.start(); }
};

TEST_F(PortsChangeReport, ShowsTheKeyThenOneEntryDescriptionPerLine)
{
    auto first = std::make_shared<SerialPort>("/dev/ttyUSB0", "ttyUSB0", "usb");
    auto second = std::make_shared<SerialPort>("/dev/ttyACM3", "ttyACM3", "usb");
    emit portList.portsAdded({SerialPortList::kAddedPortsKey, {first, second}});
    emit portList.portsRemoved({SerialPortList::kRemovedPortsKey, {second}});

    EXPECT_EQ(console.text,
              QStringLiteral("didAddPorts:\raddedPorts:\r  %1\r  %2\r"
                             "didRemovePorts:\rremovedPorts:\r  %3\r")
                  .arg(expectedEntryDescription(*first), expectedEntryDescription(*second),
                       expectedEntryDescription(*second)));
}

} // namespace
