// SPDX-License-Identifier: MIT
#include "serial/TtyDetails.h"

#include <libudev.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>

namespace pexa {
namespace {

using Udev = std::unique_ptr<udev, decltype(&udev_unref)>;
using UdevDevice = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

// Compared as text: sysfs gives idVendor as four hex digits with no "0x".
constexpr std::string_view kFtdiVendor = "0403";
constexpr std::string_view kByIdPrefix = "/dev/serial/by-id/";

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

} // namespace

std::optional<FtdiLatency> ftdiLatency(const std::string& devnode)
{
    const Tty tty(devnode);
    if (!tty.device)
        return std::nullopt;
    // Parents belong to the child: no reference of their own to drop.
    udev_device* port =
        udev_device_get_parent_with_subsystem_devtype(tty.device.get(), "usb-serial", nullptr);
    // The usb_device ancestor, not the nearer usb_interface: idVendor is an attribute of the whole
    // device.
    udev_device* usb =
        udev_device_get_parent_with_subsystem_devtype(tty.device.get(), "usb", "usb_device");
    // A tty with no usb-serial parent, such as an ACM modem, ends here whatever its vendor.
    if (!port || !usb || orEmpty(udev_device_get_sysattr_value(usb, "idVendor")) != kFtdiVendor)
        return std::nullopt;
    const std::string_view timer = orEmpty(udev_device_get_sysattr_value(port, "latency_timer"));
    int milliseconds = 0;
    // Parsing stops at the first character that is not a digit, so "16" gives 16, and text with no
    // leading number is an error.
    const auto [end, error] =
        std::from_chars(timer.data(), timer.data() + timer.size(), milliseconds);
    if (timer.empty() || error != std::errc())
        return std::nullopt;
    // The name is copied into the result's string before tty goes and frees the device that owns
    // it.
    return FtdiLatency{milliseconds, udev_device_get_sysname(port)};
}

std::vector<std::string> serialByIdLinks(const std::string& devnode)
{
    const Tty tty(devnode);
    if (!tty.device)
        return {};
    std::vector<std::string> links;
    // udev's links of the node, space-separated, as its database gives them.
    std::istringstream all(
        std::string(orEmpty(udev_device_get_property_value(tty.device.get(), "DEVLINKS"))));
    // Without a DEVLINKS property the stream is empty, the loop never runs and the result is an
    // empty list.
    for (std::string link; all >> link;) {
        if (link.starts_with(kByIdPrefix))
            links.push_back(link);
    }
    return links;
}

} // namespace pexa
