// SPDX-License-Identifier: MIT
#include "core/PollRing.h"

#include <algorithm>
#include <ranges>

namespace pexa {

PollRing::PollRing(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1))
{
    m_slots.reserve(m_capacity);
}

std::uint64_t PollRing::firstFrom(std::chrono::steady_clock::time_point at) const
{
    const auto numbers = std::views::iota(m_first, m_end);
    return *std::ranges::lower_bound(numbers, at, std::less{}, [this](std::uint64_t number) {
        return this->at(number).started();
    });
}

void PollRing::push(const HeldPoll& poll)
{
    if (full())
        ++m_first;
    // Until the ring first fills, the next slot is the one past the last.
    if (slot(m_end) == m_slots.size())
        m_slots.push_back(poll);
    else
        m_slots[slot(m_end)] = poll;
    ++m_end;
}

} // namespace pexa
