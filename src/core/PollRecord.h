// SPDX-License-Identifier: MIT
#pragma once

#include "core/PollDecoder.h"
#include "protocol/PollTable.h"
#include "serial/DeviceExchange.h"
#include "serial/IoEnding.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pexa {

// What one register read of a poll gave.
struct RegisterReading
{
    static RegisterReading of(std::uint8_t reg, const RegisterReply& reply)
    {
        return {.reg = reg, .value = reply.value, .ending = reply.ending, .timing = reply.timing};
    }

    std::uint8_t reg = 0;
    std::optional<std::uint8_t> value; // nothing when the read gave no byte
    IoEnding ending = IoEnding::Failed;
    ExchangeTiming timing;
};

// Whether each of the reads ran to its end: a quit request that came
// during the reads cut short only a record where one did not.
inline bool everyReadComplete(std::span<const RegisterReading> readings)
{
    return std::ranges::all_of(readings, [](const RegisterReading& reading) {
        return reading.ending == IoEnding::Complete;
    });
}

// Everything one poll of the held device saw, as it came off the line:
// handed to whoever records or reports the polls (the capture tool, the
// recorder). A tick that could not open the device makes no record.
struct PollRecord
{
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::duration duration{};
    // 0 to 256 bytes; only exactly 256 are a frame.
    std::vector<std::uint8_t> frame;
    IoEnding frameEnding = IoEnding::Failed;
    ExchangeTiming frameTiming;
    // In the order of protocol::kPollTable.
    std::array<RegisterReading, protocol::kPollTable.size()> registers{};
    // What those bytes give, decoded.
    DeviceValues values{};
    // Input was waiting before one of the requests, or after the last reply.
    bool outOfStep = false;
    // A quit request ended a read of the poll: what it saw says nothing of
    // the link. Such a poll is neither written nor counted, nor ended in a
    // recording.
    bool cutShort = false;
};

// What Get's single reads of the identification registers, 0 and 1, saw.
struct IdentRecord
{
    std::array<RegisterReading, 2> registers{};
    // A quit request ended one of the reads, as for a poll.
    bool cutShort = false;
};

// Told of every poll as it finishes; main thread.
class PollListener
{
public:
    virtual ~PollListener() = default;
    virtual void pollDone(const PollRecord& record) = 0;

protected:
    PollListener() = default;
    PollListener(const PollListener&) = default;
    PollListener& operator=(const PollListener&) = default;
};

} // namespace pexa
