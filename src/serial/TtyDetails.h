// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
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

} // namespace pexa
