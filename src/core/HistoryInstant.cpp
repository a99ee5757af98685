// SPDX-License-Identifier: MIT
#include "core/HistoryInstant.h"

#include "protocol/DeviceProtocol.h"

#include <algorithm>

namespace pexa {

namespace {
constexpr std::uint64_t kWidening = 8;
} // namespace

// Widens the span back from at by kWidening each time until it holds, then
// halves it to the last poll that does: reads of the history's spans grow
// with the logarithm of how far back that poll is, never with the distance.
std::optional<std::uint64_t> lastHolding(std::uint64_t first, std::uint64_t at,
                                         const SpanHolds& holds)
{
    if (at < first)
        return std::nullopt;
    const std::uint64_t end = at + 1;
    std::uint64_t width = 1;
    std::uint64_t from = at;
    while (!holds(from, end)) {
        if (from == first)
            return std::nullopt;
        width *= kWidening;
        from = end - std::min(width, end - first);
    }
    // holds(from, end) and not holds(beyond, end): the last one is from.
    std::uint64_t beyond = end;
    while (beyond - from > 1) {
        const std::uint64_t mid = from + ((beyond - from) / 2);
        if (holds(mid, end))
            from = mid;
        else
            beyond = mid;
    }
    return from;
}

HistoryInstant instantAt(const HistorySource& history, std::uint64_t poll)
{
    HistoryInstant instant;
    instant.poll = poll;
    const HeldPoll& held = history.poll(poll);
    const std::uint64_t first = history.firstPoll();
    instant.frameFailed = held.frame().size() != protocol::kFrameSize;
    instant.framePoll = lastHolding(first, poll, [&history](std::uint64_t from, std::uint64_t end) {
        return history.holdsWholeFrame(from, end);
    });
    for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v) {
        const auto value = static_cast<protocol::DeviceValue>(v);
        instant.values.at(v) = held.value(value);
        if (instant.values.at(v))
            continue;
        instant.valueFailed.at(v) = true;
        const std::optional<std::uint64_t> last =
            lastHolding(first, poll, [&history, value](std::uint64_t from, std::uint64_t end) {
                return history.range(value, from, end).has_value();
            });
        if (last)
            instant.values.at(v) = history.poll(*last).value(value);
    }
    return instant;
}

} // namespace pexa
