// SPDX-License-Identifier: MIT
#include "serial/TtyDetails.h"

#include <libudev.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <string_view>

namespace pexa {
namespace {

using Udev = std::unique_ptr<udev, decltype(&udev_unref)>;
using UdevDevice = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)>;

constexpr std::string_view kFtdiVendor = "0403";
constexpr std::string_view kByIdPrefix = "/dev/serial/by-id/";
constexpr std::string_view kSpaces = " \t\n\v\f\r";

std::string_view orEmpty(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

// The udev tty whose node is devnode. A tty's sysname is its node's name.
struct Tty
{
    // Leaves device null when udev cannot be reached, has no such tty or knows it under another
    // node, so callers need only test device.
    explicit Tty(const std::string& devnode)
    {
        if (!context)
            return;
        const std::string name = std::filesystem::path(devnode).filename().string();
        device.reset(udev_device_new_from_subsystem_sysname(context.get(), "tty", name.c_str()));
        // The lookup used only the last path component: "/tmp/ttyUSB0" would find ttyUSB0 too, and
        // is dropped here because its node is "/dev/ttyUSB0".
        if (device && orEmpty(udev_device_get_devnode(device.get())) != devnode)
            device.reset();
    }

    // Declared before device, so that it is destroyed after it.
    Udev context{udev_new(), &udev_unref};
    UdevDevice device{nullptr, &udev_device_unref};
};

std::string attribute(udev_device* device, const char* name)
{
    return std::string(orEmpty(udev_device_get_sysattr_value(device, name)));
}

bool hasPropertyStarting(udev_device* device, std::string_view prefix)
{
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device))
    {
        if (orEmpty(udev_list_entry_get_name(entry)).starts_with(prefix))
            return true;
    }
    return false;
}

bool ignoredByModemManager(udev_device* device)
{
    return orEmpty(udev_device_get_property_value(device, "ID_MM_DEVICE_IGNORE")) == "1";
}

// The interface as its sysfs entry, its device's and its ttys' tell it.
UsbInterface interfaceFrom(udev* context, udev_device* interface)
{
    UsbInterface found;
    udev_device* usb =
        udev_device_get_parent_with_subsystem_devtype(interface, "usb", "usb_device");
    if (usb) {
        found.vendor = attribute(usb, "idVendor");
        found.product = attribute(usb, "idProduct");
        found.brailleMarked = hasPropertyStarting(usb, "BRLTTY_");
        found.modemManagerIgnores = ignoredByModemManager(usb);
    }
    found.interfaceClass = attribute(interface, "bInterfaceClass");
    found.interfaceSubClass = attribute(interface, "bInterfaceSubClass");
    found.interfaceProtocol = attribute(interface, "bInterfaceProtocol");
    found.modalias = attribute(interface, "modalias");
    found.driver = std::string(orEmpty(udev_device_get_driver(interface)));
    found.brailleMarked = found.brailleMarked || hasPropertyStarting(interface, "BRLTTY_");
    found.modemManagerIgnores = found.modemManagerIgnores || ignoredByModemManager(interface);

    const UdevEnumerate ttys(udev_enumerate_new(context), &udev_enumerate_unref);
    if (!ttys || udev_enumerate_add_match_parent(ttys.get(), interface) < 0 ||
        udev_enumerate_add_match_subsystem(ttys.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(ttys.get()) < 0)
        return found;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(ttys.get()))
    {
        const UdevDevice tty(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)),
                             &udev_device_unref);
        if (!tty)
            continue;
        found.ttys.emplace_back(orEmpty(udev_device_get_sysname(tty.get())));
        found.modemManagerIgnores = found.modemManagerIgnores || ignoredByModemManager(tty.get());
    }
    return found;
}

} // namespace

std::vector<UsbInterface> usbInterfaces(std::size_t most)
{
    const Udev context(udev_new(), &udev_unref);
    if (!context)
        return {};
    const UdevEnumerate interfaces(udev_enumerate_new(context.get()), &udev_enumerate_unref);
    if (!interfaces || udev_enumerate_add_match_subsystem(interfaces.get(), "usb") < 0 ||
        udev_enumerate_add_match_property(interfaces.get(), "DEVTYPE", "usb_interface") < 0 ||
        udev_enumerate_scan_devices(interfaces.get()) < 0)
        return {};
    std::vector<UsbInterface> found;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(interfaces.get()))
    {
        if (found.size() >= most)
            break;
        const UdevDevice interface(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
            &udev_device_unref);
        if (interface &&
            orEmpty(udev_device_get_devtype(interface.get())) == std::string_view("usb_interface"))
            found.push_back(interfaceFrom(context.get(), interface.get()));
    }
    return found;
}

std::optional<UsbInterface> usbInterfaceOfTty(const std::string& devnode)
{
    const Tty tty(devnode);
    if (!tty.device)
        return std::nullopt;
    udev_device* interface =
        udev_device_get_parent_with_subsystem_devtype(tty.device.get(), "usb", "usb_interface");
    if (!interface)
        return std::nullopt;
    return interfaceFrom(tty.context.get(), interface);
}

std::optional<FtdiLatency> ftdiLatency(const std::string& devnode)
{
    const Tty tty(devnode);
    if (!tty.device)
        return std::nullopt;
    // Parents belong to the child: no reference of their own to drop.
    udev_device* port =
        udev_device_get_parent_with_subsystem_devtype(tty.device.get(), "usb-serial", nullptr);
    udev_device* usb =
        udev_device_get_parent_with_subsystem_devtype(tty.device.get(), "usb", "usb_device");
    if (!port || !usb || orEmpty(udev_device_get_sysattr_value(usb, "idVendor")) != kFtdiVendor)
        return std::nullopt;
    const auto milliseconds =
        latencyTimerMillis(orEmpty(udev_device_get_sysattr_value(port, "latency_timer")));
    if (!milliseconds)
        return std::nullopt;
    return FtdiLatency{*milliseconds, udev_device_get_sysname(port)};
}

std::vector<std::string> serialByIdLinks(const std::string& devnode)
{
    const Tty tty(devnode);
    if (!tty.device)
        return {};
    return serialByIdLinksIn(orEmpty(udev_device_get_property_value(tty.device.get(), "DEVLINKS")));
}

std::optional<int> latencyTimerMillis(std::string_view attribute)
{
    constexpr int kLongest = 255; // the adapter keeps it in a byte
    int milliseconds = 0;
    const auto [end, error] =
        std::from_chars(attribute.data(), attribute.data() + attribute.size(), milliseconds);
    // from_chars takes a sign and leaves what follows the digits.
    const bool digitsOnly = !attribute.empty() && attribute.front() != '-' &&
                            end == attribute.data() + attribute.size();
    if (error != std::errc() || !digitsOnly || milliseconds > kLongest)
        return std::nullopt;
    return milliseconds;
}

std::vector<std::string> serialByIdLinksIn(std::string_view devlinks)
{
    std::vector<std::string> links;
    while (!devlinks.empty()) {
        const std::size_t space = std::min(devlinks.find_first_of(kSpaces), devlinks.size());
        const std::string_view link = devlinks.substr(0, space);
        const std::string_view name = link.substr(std::min(kByIdPrefix.size(), link.size()));
        if (link.starts_with(kByIdPrefix) && !name.empty() &&
            name.find('/') == std::string_view::npos)
            links.emplace_back(link);
        devlinks.remove_prefix(std::min(space + 1, devlinks.size()));
    }
    return links;
}

} // namespace pexa
