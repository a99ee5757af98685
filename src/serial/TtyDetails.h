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
