// SPDX-License-Identifier: MIT
#include "core/PollHistory.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pexa {

namespace {
// A span of a whole number of periods counts that many polls, whatever the
// double's rounding of the division adds to it.
constexpr double kRoundingSlack = 1e-9;

std::size_t pollsIn(std::chrono::duration<double> span)
{
    return static_cast<std::size_t>(
        std::ceil(span / std::chrono::duration<double>(PollHistory::kPollPeriod) - kRoundingSlack));
}

template <std::size_t... Index>
std::array<MinMaxPyramid, sizeof...(Index)> pyramids(std::size_t ringCapacity,
                                                     std::index_sequence<Index...> /*values*/)
{
    return {((void)Index, MinMaxPyramid(ringCapacity))...};
}
} // namespace

PollHistory::PollHistory(std::chrono::duration<double> span)
    : m_polls(MinMaxPyramid::ringCapacity(pollsIn(span))),
      m_ranges(
          pyramids(m_polls.capacity(), std::make_index_sequence<protocol::kDeviceValueCount>())),
      m_wholeFrames(m_polls.capacity()), m_frames(m_polls.capacity()),
      m_holdsFrom(std::chrono::steady_clock::now())
{
}

void PollHistory::pollDone(const PollRecord& record)
{
    // What a quit cut short says nothing of the device.
    if (record.cutShort)
        return;
    // The record's start is on the monotonic clock alone: the wall clock's
    // start is as long before now.
    const auto wallStart = std::chrono::system_clock::now() -
                           std::chrono::duration_cast<std::chrono::system_clock::duration>(
                               std::chrono::steady_clock::now() - record.started);
    const bool dropsOldest = m_polls.full();
    const std::uint64_t number = m_polls.end();
    m_polls.push(HeldPoll::of(record, wallStart));
    for (std::size_t i = 0; i < m_ranges.size(); ++i)
        m_ranges.at(i).add(number, record.values.at(i));
    m_frames.add(number, record.frame);
    m_wholeFrames.add(number, record.frame.size() == protocol::kFrameSize ? std::optional<int>(0)
                                                                          : std::nullopt);
    if (dropsOldest) {
        m_holdsFrom = m_polls.at(m_polls.first()).started();
        m_events.dropBefore(m_holdsFrom);
    }
}

void PollHistory::linkEvent(LinkEvent event)
{
    m_events.add(std::move(event));
}

void PollHistory::clear()
{
    m_polls.clear();
    m_events.clear();
    m_holdsFrom = std::chrono::steady_clock::now();
}

std::size_t PollHistory::bytes() const
{
    std::size_t total = sizeof(*this) + m_polls.capacity() * sizeof(HeldPoll);
    for (const MinMaxPyramid& pyramid : m_ranges)
        total += pyramid.bytes();
    total += m_wholeFrames.bytes() + m_frames.bytes();
    return total + m_events.size() * sizeof(LinkEvent);
}

std::pair<std::uint64_t, std::uint64_t> PollHistory::held(std::uint64_t first,
                                                          std::uint64_t end) const
{
    first = std::max(first, m_polls.first());
    end = std::min(end, m_polls.end());
    return {first, std::max(first, end)};
}

std::optional<ValueRange> PollHistory::range(protocol::DeviceValue value, std::uint64_t first,
                                             std::uint64_t end) const
{
    const auto [from, to] = held(first, end);
    if (from == to)
        return std::nullopt;
    return m_ranges.at(static_cast<std::size_t>(value)).range(from, to, valueOf(value));
}

std::optional<ValueStats> PollHistory::stats(protocol::DeviceValue value, std::uint64_t first,
                                             std::uint64_t end) const
{
    const auto [from, to] = held(first, end);
    if (from == to)
        return std::nullopt;
    return m_ranges.at(static_cast<std::size_t>(value)).stats(from, to, valueOf(value));
}

bool PollHistory::holdsWholeFrame(std::uint64_t first, std::uint64_t end) const
{
    const auto [from, to] = held(first, end);
    if (from == to)
        return false;
    return m_wholeFrames
        .range(from, to,
               [this](std::uint64_t number) {
                   return m_polls.at(number).frame().size() == protocol::kFrameSize
                              ? std::optional<int>(0)
                              : std::nullopt;
               })
        .has_value();
}

std::optional<SliceStats> PollHistory::sliceStats(frame::Slice slice, std::uint64_t first,
                                                  std::uint64_t end) const
{
    const auto [from, to] = held(first, end);
    if (from == to)
        return std::nullopt;
    return m_frames.stats(slice, from, to,
                          [this](std::uint64_t number) { return m_polls.at(number).frame(); });
}

} // namespace pexa
