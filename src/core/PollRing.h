// SPDX-License-Identifier: MIT
#pragma once

#include "core/HeldPoll.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexa {

// The last polls, numbered on from 0: room for all of them set aside at
// once but taken as they come (a day's room is hundreds of megabytes), the
// oldest overwritten by the newest once it is full.
class PollRing
{
public:
    explicit PollRing(std::size_t capacity);

    std::size_t capacity() const { return m_capacity; }
    std::uint64_t first() const { return m_first; }
    std::uint64_t end() const { return m_end; }
    bool full() const { return m_end - m_first == m_capacity; }
    // From first() to end() - 1.
    const HeldPoll& at(std::uint64_t number) const { return m_slots[slot(number)]; }
    // The first held poll that started at or after at, or end().
    std::uint64_t firstFrom(std::chrono::steady_clock::time_point at) const;

    // Drops the oldest first when full.
    void push(const HeldPoll& poll);
    // The numbers go on from where they were.
    void clear() { m_first = m_end; }

private:
    std::size_t slot(std::uint64_t number) const { return number % m_capacity; }

    std::size_t m_capacity;
    std::vector<HeldPoll> m_slots; // grows to m_capacity, then each slot is reused
    std::uint64_t m_first = 0;
    std::uint64_t m_end = 0;
};

} // namespace pexa
