// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pexa {

class NotificationCenter;
class SerialPort;

// The payload (Notification::userInfo) of the ports-added and ports-removed
// notices: the key naming the change and the entries concerned, in the order
// the system reported them.
struct SerialPortsChange
{
    std::string key; // SerialPortList::kAddedPortsKey or kRemovedPortsKey
    std::vector<std::shared_ptr<SerialPort>> ports;
};

// The one shared list of the serial devices present, kept current from udev.
// Entries are never-opened SerialPort handles: name = udev sysname
// ("ttyUSB0"), path = device node ("/dev/ttyUSB0"), type = a short label of
// the device's kind ("usb", "pci", "platform", ...). Main thread only.
class SerialPortList
{
public:
    static constexpr const char* kPortsAddedNotification = "SerialPortsWereAdded";
    static constexpr const char* kPortsRemovedNotification = "SerialPortsWereRemoved";
    static constexpr const char* kAddedPortsKey = "addedPorts";
    static constexpr const char* kRemovedPortsKey = "removedPorts";

    // The process-wide list, posting to the default notification centre.
    static SerialPortList& shared();

    explicit SerialPortList(NotificationCenter& center);
    ~SerialPortList();
    SerialPortList(const SerialPortList&) = delete;
    SerialPortList& operator=(const SerialPortList&) = delete;

    // Lists the devices present (posting nothing), then watches for devices
    // added or removed on the calling thread's Qt event loop. If the watch
    // cannot be armed the list stays as first enumerated. A second call does
    // nothing.
    void start();

    const std::vector<std::shared_ptr<SerialPort>>& availablePorts() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pexa
