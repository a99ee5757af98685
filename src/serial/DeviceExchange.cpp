// SPDX-License-Identifier: MIT
#include "serial/DeviceExchange.h"

#include "serial/SerialPort.h"

#include <array>

namespace pexa {

namespace {
// The read follows the write at once: nothing is tested in between, and a
// failed write simply lets the read time out. The exchange hands back only
// the bytes: the device's protocol has no error to report, and how a read
// ended shows in what it gave.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the size follows from the request
std::optional<std::vector<std::uint8_t>> exchange(SerialPort& port, std::uint8_t request,
                                                  std::size_t replySize)
{
    const std::array buffer{request};
    static_cast<void>(port.write(buffer));
    return port.read(replySize).bytes;
}
} // namespace

std::optional<std::vector<std::uint8_t>> requestFrame(SerialPort& port)
{
    return exchange(port, protocol::kFrameRequest, protocol::kFrameSize);
}

std::optional<std::uint8_t> readRegister(SerialPort& port, std::uint8_t reg)
{
    const auto reply = exchange(port, reg, 1);
    if (!reply)
        return std::nullopt;
    return reply->front();
}

} // namespace pexa
