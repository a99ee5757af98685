// SPDX-License-Identifier: MIT
#include "core/PollRing.h"

#include <algorithm>

namespace pexa {

PollRing::PollRing(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1))
{
    m_slots.reserve(m_capacity);
}

std::uint64_t PollRing::firstFrom(std::chrono::steady_clock::time_point at) const
{
    // The polls are held in the order they started.
    std::uint64_t low = m_first;
    std::uint64_t high = m_end;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (this->at(middle).started() < at)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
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
