// SPDX-License-Identifier: MIT
#include "serial/SerialPortList.h"

#include "log/Log.h"
#include "serial/SerialPort.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

namespace pexa {
namespace {

// Off unless asked for (PEXA_DEBUG=udev): a machine without udev is no fault
// of pexa's, and the list only comes up short.
void logFailure(const char* call, int error)
{
    logTopicLine("udev", "%s failed: %s", call, std::system_category().message(error).c_str());
}

// libudev's constructors give NULL with errno set on failure...
template <typename T> T* logIfNull(T* object, const char* call)
{
    if (!object)
        logFailure(call, errno);
    return object;
}

// ... and its other calls a negative errno.
bool succeeded(int result, const char* call)
{
    if (result < 0)
        logFailure(call, -result);
    return result >= 0;
}

template <auto Unref> struct UdevUnref
{
    template <typename T> void operator()(T* object) const { Unref(object); }
};

using UdevPtr = std::unique_ptr<udev, UdevUnref<udev_unref>>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref<udev_enumerate_unref>>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevUnref<udev_monitor_unref>>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevUnref<udev_device_unref>>;

std::string_view orEmpty(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

// Layers the kernel puts between a tty and the hardware behind it (the
// usb-serial port, serial core's controller and port devices). The label
// names the bus of the hardware instead, so a PCI UART reads "pci" whether or
// not the kernel has those layers.
constexpr std::array<std::string_view, 2> kPortLayers{"usb-serial", "serial-base"};

// The subsystem of the nearest ancestor that is not a port layer: "usb" for
// usb-serial and ACM, "pci", "platform", "pnp", ... Failing that the nearest
// layer's, failing that "tty".
std::string portType(udev_device* tty)
{
    std::string_view layer;
    for (udev_device* parent = udev_device_get_parent(tty); parent;
         parent = udev_device_get_parent(parent)) {
        const std::string_view subsystem = orEmpty(udev_device_get_subsystem(parent));
        if (subsystem.empty())
            continue;
        if (std::ranges::find(kPortLayers, subsystem) == kPortLayers.end())
            return std::string(subsystem);
        if (layer.empty())
            layer = subsystem;
    }
    return std::string(layer.empty() ? "tty" : layer);
}

// A tty backed by a real port. Virtual consoles and pseudo-terminals have no
// parent device; a legacy UART slot with no chip behind it (ttyS1..31 on most
// PCs) reports port type 0.
bool isSerialDevice(udev_device* device)
{
    return orEmpty(udev_device_get_subsystem(device)) == "tty" &&
           udev_device_get_parent(device) != nullptr &&
           udev_device_get_devnode(device) != nullptr &&
           orEmpty(udev_device_get_sysattr_value(device, "type")) != "0";
}

std::shared_ptr<SerialPort> makePort(udev_device* device)
{
    return std::make_shared<SerialPort>(udev_device_get_devnode(device),
                                        udev_device_get_sysname(device), portType(device));
}

} // namespace

struct SerialPortList::Private
{
    Private(SerialPortList& list, std::function<void()> betweenWatchAndList)
        : list(list), betweenWatchAndList(std::move(betweenWatchAndList))
    {
    }

    void enumerate();
    void watch();
    void receiveEvents();
    void deviceAdded(udev_device* device);
    void deviceRemoved(udev_device* device);

    SerialPortList& list;
    const std::function<void()> betweenWatchAndList;
    std::vector<std::shared_ptr<SerialPort>> ports;
    bool started = false;
    UdevPtr udev;
    UdevMonitorPtr monitor;
    // Declared after the monitor so it lets go of the fd before the monitor
    // closes it.
    std::unique_ptr<QSocketNotifier> notifier;
};

void SerialPortList::Private::enumerate()
{
    UdevEnumeratePtr enumerator(logIfNull(udev_enumerate_new(udev.get()), "udev_enumerate_new"));
    if (!enumerator ||
        !succeeded(udev_enumerate_add_match_subsystem(enumerator.get(), "tty"),
                   "udev_enumerate_add_match_subsystem") ||
        !succeeded(udev_enumerate_scan_devices(enumerator.get()), "udev_enumerate_scan_devices"))
        return;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerator.get()))
    {
        // A device that went between the scan and now is simply not listed.
        UdevDevicePtr device(
            logIfNull(udev_device_new_from_syspath(udev.get(), udev_list_entry_get_name(entry)),
                      "udev_device_new_from_syspath"));
        if (device && isSerialDevice(device.get()))
            ports.push_back(makePort(device.get()));
    }
}

void SerialPortList::Private::watch()
{
    // The "udev" source rather than "kernel": its events come once udev has
    // created the device node.
    UdevMonitorPtr candidate(logIfNull(udev_monitor_new_from_netlink(udev.get(), "udev"),
                                       "udev_monitor_new_from_netlink"));
    if (!candidate ||
        !succeeded(udev_monitor_filter_add_match_subsystem_devtype(candidate.get(), "tty", nullptr),
                   "udev_monitor_filter_add_match_subsystem_devtype") ||
        !succeeded(udev_monitor_enable_receiving(candidate.get()), "udev_monitor_enable_receiving"))
        return;
    monitor = std::move(candidate);
    notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor.get()),
                                                 QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { receiveEvents(); });
}

void SerialPortList::Private::receiveEvents()
{
    // The monitor's socket does not block: take everything queued, then
    // wait for the next activation.
    while (UdevDevicePtr device{udev_monitor_receive_device(monitor.get())}) {
        const std::string_view action = orEmpty(udev_device_get_action(device.get()));
        if (action == "add")
            deviceAdded(device.get());
        else if (action == "remove")
            deviceRemoved(device.get());
    }
}

void SerialPortList::Private::deviceAdded(udev_device* device)
{
    if (!isSerialDevice(device))
        return;
    const std::string_view path = udev_device_get_devnode(device);
    if (std::ranges::any_of(ports, [path](const auto& port) { return port->path() == path; }))
        return;
    ports.push_back(makePort(device));
    emit list.portsAdded(SerialPortsChange{kAddedPortsKey, {ports.back()}});
}

void SerialPortList::Private::deviceRemoved(udev_device* device)
{
    // Only the node is trusted here: by now udev may no longer see the
    // device's parents or attributes.
    const std::string_view path = orEmpty(udev_device_get_devnode(device));
    std::vector<std::shared_ptr<SerialPort>> removed;
    std::erase_if(ports, [&](const std::shared_ptr<SerialPort>& port) {
        if (port->path() != path)
            return false;
        removed.push_back(port);
        return true;
    });
    if (!removed.empty())
        emit list.portsRemoved(SerialPortsChange{kRemovedPortsKey, std::move(removed)});
}

SerialPortList::SerialPortList(std::function<void()> betweenWatchAndList, QObject* parent)
    : QObject(parent), m_private(std::make_unique<Private>(*this, std::move(betweenWatchAndList)))
{
}

SerialPortList::~SerialPortList() = default;

void SerialPortList::start()
{
    if (m_private->started)
        return;
    m_private->started = true;
    m_private->udev.reset(logIfNull(udev_new(), "udev_new"));
    if (!m_private->udev)
        return;
    // Events for devices listed meanwhile wait on the monitor, and the list
    // takes a device it already has for nothing new.
    m_private->watch();
    if (m_private->betweenWatchAndList)
        m_private->betweenWatchAndList();
    m_private->enumerate();
}

const std::vector<std::shared_ptr<SerialPort>>& SerialPortList::availablePorts() const
{
    return m_private->ports;
}

} // namespace pexa
