// SPDX-License-Identifier: MIT
#include "serial/DeviceExchange.h"

#include "serial/SerialPort.h"

#include <array>
#include <chrono>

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
    ExchangeTiming timing;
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
    const WriteResult written = port.write(buffer);
    const auto writtenAt = std::chrono::steady_clock::now();
    ReadResult read = port.read(request.replySize);
    ExchangeTiming timing{.bytesMoved = written.written + (read.bytes ? read.bytes->size() : 0),
                          .replyWait = std::nullopt};
    if (read.firstByteAt)
        timing.replyWait = *read.firstByteAt - writtenAt;
    return {std::move(read), outOfStep, timing};
}
} // namespace

FrameReply requestFrame(SerialPort& port)
{
    auto [read, outOfStep, timing] =
        exchange(port, {.byte = protocol::kFrameRequest, .replySize = protocol::kFrameSize});
    return {std::move(read.bytes), read.ending, outOfStep, timing};
}

RegisterReply readRegister(SerialPort& port, std::uint8_t reg)
{
    const auto [read, outOfStep, timing] = exchange(port, {.byte = reg, .replySize = 1});
    if (!read.bytes)
        return {std::nullopt, read.ending, outOfStep, timing};
    return {read.bytes->front(), read.ending, outOfStep, timing};
}

} // namespace pexa
