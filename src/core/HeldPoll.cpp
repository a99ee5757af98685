// SPDX-License-Identifier: MIT
#include "core/HeldPoll.h"

#include "core/PollRecord.h"

#include <algorithm>
#include <limits>

namespace pexa {

namespace {
template <typename TimePoint> std::int64_t microsOf(TimePoint at)
{
    return std::chrono::duration_cast<HeldPoll::Micros>(at.time_since_epoch()).count();
}
} // namespace

HeldPoll HeldPoll::of(const PollRecord& record, std::chrono::system_clock::time_point wallStart)
{
    HeldPoll held;
    held.startedUs = microsOf(record.started);
    held.wallUs = microsOf(wallStart);
    // Saturated: a poll read from a damaged recording may claim any length.
    held.durationUs = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::chrono::duration_cast<Micros>(record.duration).count(), 0,
                                 std::numeric_limits<std::int32_t>::max()));
    const std::size_t length = std::min(record.frame.size(), held.frameBytes.size());
    std::copy_n(record.frame.begin(), length, held.frameBytes.begin());
    held.frameLength = static_cast<std::uint16_t>(length);
    held.frameEnd = static_cast<std::uint8_t>(record.frameEnding);
    held.outOfStep = record.outOfStep;
    static_assert(protocol::kPollTable.size() <=
                      std::numeric_limits<decltype(held.registersPresent)>::digits,
                  "a bit of registersPresent a row");
    for (std::size_t i = 0; i < record.registers.size(); ++i) {
        const RegisterReading& reading = record.registers.at(i);
        held.setRegisterEnding(i, reading.ending);
        if (reading.value) {
            held.registersPresent = static_cast<std::uint8_t>(held.registersPresent | (1U << i));
            held.registerBytes.at(i) = *reading.value;
        }
    }
    for (std::size_t i = 0; i < record.values.size(); ++i) {
        if (const std::optional<int>& value = record.values.at(i)) {
            held.valuesPresent = static_cast<std::uint16_t>(held.valuesPresent | (1U << i));
            held.valueList.at(i) = *value;
        }
    }
    return held;
}

void HeldPoll::setRegisterEnding(std::size_t row, IoEnding ending)
{
    static_assert(static_cast<unsigned>(IoEnding::Failed) <= kEndingMask, "an ending fits");
    static_assert(protocol::kPollTable.size() * kEndingBits <=
                      std::numeric_limits<decltype(registerEndBits)>::digits,
                  "every row's ending fits");
    const unsigned shift = kEndingBits * static_cast<unsigned>(row);
    registerEndBits = static_cast<std::uint16_t>((registerEndBits & ~(kEndingMask << shift)) |
                                                 (static_cast<unsigned>(ending) << shift));
}

std::optional<int> HeldPoll::value(protocol::DeviceValue which) const
{
    const auto index = static_cast<std::size_t>(which);
    if ((valuesPresent & (1U << index)) == 0)
        return std::nullopt;
    return valueList.at(index);
}

std::optional<std::uint8_t> HeldPoll::registerByte(std::size_t row) const
{
    if ((registersPresent & (1U << row)) == 0)
        return std::nullopt;
    return registerBytes.at(row);
}

DeviceValues HeldPoll::values() const
{
    DeviceValues all{};
    for (std::size_t i = 0; i < all.size(); ++i)
        all.at(i) = value(static_cast<protocol::DeviceValue>(i));
    return all;
}

} // namespace pexa
