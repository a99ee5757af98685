// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace pexa {

// Percentiles of durations added one at a time, without keeping each: a
// device held for days must not make the window grow. Durations are counted in bins each
// 1 % wider than the one before, and a percentile is the mean of its bin: the
// very duration when all in the bin were alike, as a poll's bytes on the wire
// are, and within a percent of it otherwise.
class DurationQuantiles
{
public:
    using Milliseconds = std::chrono::duration<double, std::milli>;

    void add(Milliseconds duration);
    bool empty() const { return m_count == 0; }
    // Nearest rank: the smallest duration that at least percent % of those
    // added did not exceed; zero when none was added.
    Milliseconds percentile(int percent) const;

private:
    // 10 µs × 1.01^1500 is about 30 s: longer than any poll lasts.
    static constexpr std::size_t kBins = 1501;

    std::array<std::uint32_t, kBins> m_bins{};
    std::array<double, kBins> m_sumsMs{};
    std::uint64_t m_count = 0;
};

} // namespace pexa
