// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pexa {

class SerialPort;

// What the ports-added and ports-removed notices carry: the key naming the
// change and the entries concerned, in the order the system reported them.
struct SerialPortsChange
{
    std::string key; // SerialPortList::kAddedPortsKey or kRemovedPortsKey
    std::vector<std::shared_ptr<SerialPort>> ports;
};

// The one shared list of the serial devices present, kept current from udev.
// Entries are never-opened SerialPort handles: name = udev sysname
// ("ttyUSB0"), path = device node ("/dev/ttyUSB0"), type = a short label of
// the device's kind ("usb", "pci", "platform", ...). Main thread only, and
// only while a QCoreApplication exists: its owner makes it after the
// application object and destroys it before.
//
// Changes are the two notices, signals delivered at once on the main thread
// while the list handles udev's events, to receivers in the order they
// connected.
class SerialPortList : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kAddedPortsKey = "addedPorts";
    static constexpr const char* kRemovedPortsKey = "removedPorts";

    // betweenWatchAndList runs inside start(), between arming the watch and
    // listing the devices present; the product has none. Tests plug a
    // device in or out there to race the start.
    explicit SerialPortList(std::function<void()> betweenWatchAndList = {},
                            QObject* parent = nullptr);
    ~SerialPortList() override;
    SerialPortList(const SerialPortList&) = delete;
    SerialPortList& operator=(const SerialPortList&) = delete;

    // Arms a watch for devices added or removed, on the calling thread's Qt
    // event loop, then lists the devices present, posting nothing for them.
    // Armed first, so that a device plugged in meanwhile is not lost: it is
    // listed once and not announced. If the watch cannot be armed the list
    // stays as first enumerated. A second call does nothing.
    void start();

    const std::vector<std::shared_ptr<SerialPort>>& availablePorts() const;

signals:
    // Entries appended to the list; key kAddedPortsKey.
    void portsAdded(const pexa::SerialPortsChange& change);
    // Entries taken out of the list; key kRemovedPortsKey.
    void portsRemoved(const pexa::SerialPortsChange& change);

private:
    struct Private;
    std::unique_ptr<Private> m_private;
};

} // namespace pexa
