// SPDX-License-Identifier: MIT
#include "support/SyntheticPolls.h"

#include "core/PollHistory.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"

#include <chrono>

namespace pexa::bench {

PollRecord syntheticPoll(std::uint64_t n)
{
    PollRecord record;
    record.started = std::chrono::steady_clock::time_point(n * PollHistory::kPollPeriod);
    record.duration = std::chrono::milliseconds(47);
    record.frame.assign(protocol::kFrameSize, static_cast<std::uint8_t>(n));
    record.frameEnding = IoEnding::Complete;
    for (std::size_t v = 0; v < record.values.size(); ++v)
        record.values.at(v) = static_cast<int>((n * 31 + v * 7) % 256) - 128;
    for (std::size_t r = 0; r < record.registers.size(); ++r) {
        RegisterReading& reading = record.registers.at(r);
        reading.reg = protocol::kPollTable.at(r).reg;
        reading.value = static_cast<std::uint8_t>(n + r);
        reading.ending = IoEnding::Complete;
    }
    return record;
}

} // namespace pexa::bench
