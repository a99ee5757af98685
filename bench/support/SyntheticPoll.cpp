// SPDX-License-Identifier: MIT
#include "support/SyntheticPoll.h"

#include "core/PollHistory.h"
#include "protocol/DeviceProtocol.h"

#include <chrono>

namespace pexa::bench {

PollRecord syntheticPoll(std::uint64_t n)
{
    PollRecord record;
    record.started = std::chrono::steady_clock::time_point(n * PollHistory::kPollPeriod);
    record.duration = std::chrono::milliseconds(47);
    record.frame.assign(protocol::kFrameSize, static_cast<std::uint8_t>(n));
    record.frameEnding = IoEnding::Complete;
    for (std::size_t row = 0; row < record.registers.size(); ++row) {
        record.registers.at(row) = {.reg = protocol::kPollTable.at(row).reg,
                                    .value = static_cast<std::uint8_t>(n * 13 + row),
                                    .ending = IoEnding::Complete,
                                    .timing = {}};
    }
    for (std::size_t v = 0; v < record.values.size(); ++v)
        record.values.at(v) = static_cast<int>((n * 31 + v * 7) % 256) - 128;
    return record;
}

} // namespace pexa::bench
