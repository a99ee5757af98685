// SPDX-License-Identifier: MIT
#include "serial/DeviceExchange.h"

#include "serial/SerialPort.h"

#include <array>

namespace pexa {

namespace {
struct Request
{
    std::uint8_t byte;
    std::size_t replySize; // follows from the byte
};

// The read follows the write at once: nothing is tested in between, and a
// failed write simply lets the read time out. The exchange hands back only
// the bytes: the device's protocol has no error to report, and how a read
// ended shows in what it gave.
std::optional<std::vector<std::uint8_t>> exchange(SerialPort& port, const Request& request)
{
    const std::array buffer{request.byte};
    static_cast<void>(port.write(buffer));
    return port.read(request.replySize).bytes;
}
} // namespace

std::optional<std::vector<std::uint8_t>> requestFrame(SerialPort& port)
{
    return exchange(port, {.byte = protocol::kFrameRequest, .replySize = protocol::kFrameSize});
}

std::optional<std::uint8_t> readRegister(SerialPort& port, std::uint8_t reg)
{
    const auto reply = exchange(port, {.byte = reg, .replySize = 1});
    if (!reply)
        return std::nullopt;
    return reply->front();
}

} // namespace pexa
