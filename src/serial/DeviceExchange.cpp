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

struct Exchanged
{
    ReadResult read;
    bool outOfStep;
};

// The read follows the write at once: nothing is tested in between, and a
// failed write simply lets the read time out. The device's protocol has no
// error to report; how the read ended is handed back for the link's health.
// Input waiting before the request is only looked at, never discarded: the
// reads stay as they are, and the protocol has no way to find its step again.
Exchanged exchange(SerialPort& port, const Request& request)
{
    const bool outOfStep = port.bytesWaiting() > 0;
    const std::array buffer{request.byte};
    static_cast<void>(port.write(buffer));
    return {port.read(request.replySize), outOfStep};
}
} // namespace

FrameReply requestFrame(SerialPort& port)
{
    auto [read, outOfStep] =
        exchange(port, {.byte = protocol::kFrameRequest, .replySize = protocol::kFrameSize});
    return {std::move(read.bytes), read.ending, outOfStep};
}

RegisterReply readRegister(SerialPort& port, std::uint8_t reg)
{
    const auto [read, outOfStep] = exchange(port, {.byte = reg, .replySize = 1});
    if (!read.bytes)
        return {std::nullopt, read.ending, outOfStep};
    return {read.bytes->front(), read.ending, outOfStep};
}

} // namespace pexa
