// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pexa {

// What udev knows of the serial device behind a device node
// ("/dev/ttyUSB0"): nothing for a node udev does not list as a tty, such as
// a pseudo-terminal. Read through libudev at each call; main thread only.

struct FtdiLatency
{
    int milliseconds;          // the adapter's sysfs latency_timer
    std::string usbSerialPort; // its usb-serial port ("ttyUSB0")
};

// The latency timer of an FTDI adapter, which holds received bytes back for
// that long; nothing for any other device.
std::optional<FtdiLatency> ftdiLatency(const std::string& devnode);

// The node's /dev/serial/by-id/ links, in udev's order.
std::vector<std::string> serialByIdLinks(const std::string& devnode);

// One interface of a plugged-in USB device, as sysfs and udev's database
// hold it: what an unprivileged process may read to tell why a serial
// adapter has no usable node.
struct UsbInterface
{
    std::string vendor;  // the device's idVendor, four hex digits ("1a86")
    std::string product; // its idProduct ("7523")
    // bInterfaceClass, bInterfaceSubClass and bInterfaceProtocol, two hex
    // digits each.
    std::string interfaceClass;
    std::string interfaceSubClass;
    std::string interfaceProtocol;
    std::string modalias;          // what the kernel matches drivers by
    std::string driver;            // the bound driver's name; empty when none is
    std::vector<std::string> ttys; // the ttys beneath it ("ttyUSB0")
    // A braille display driver's udev rule claimed the device (BRLTTY_*
    // properties).
    bool brailleMarked = false;
    // A udev rule tells the modem manager to leave it alone
    // (ID_MM_DEVICE_IGNORE=1 on the device, the interface or a tty).
    bool modemManagerIgnores = false;

    bool operator==(const UsbInterface&) const = default;
};

// Every interface of every USB device present, at most `most` of them.
std::vector<UsbInterface> usbInterfaces(std::size_t most = 256);

// The USB interface beneath which the tty whose node is devnode lies;
// nothing for a tty udev does not list or one that is not on USB.
std::optional<UsbInterface> usbInterfaceOfTty(const std::string& devnode);

// The readings of what sysfs and udev's database hold, which the two above
// take from libudev.

// A latency_timer attribute as the driver writes it: the milliseconds, 0 to
// 255, in decimal digits only. Nothing for any other text.
std::optional<int> latencyTimerMillis(std::string_view attribute);
// The /dev/serial/by-id/ links of a DEVLINKS property (links separated by
// white space), in its order; a link with nothing after the folder, or a folder
// below it, is none.
std::vector<std::string> serialByIdLinksIn(std::string_view devlinks);

} // namespace pexa
