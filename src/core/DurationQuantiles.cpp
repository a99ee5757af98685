// SPDX-License-Identifier: MIT
#include "core/DurationQuantiles.h"

#include <algorithm>
#include <cmath>

namespace pexa {

namespace {
constexpr double kSmallestMs = 0.01;
constexpr double kGrowth = 1.01;

// Bin 0 holds what is under the smallest; bin k after it what lies between
// the smallest × growth^(k-1) and the smallest × growth^k.
template <std::size_t Bins> std::size_t binOf(DurationQuantiles::Milliseconds duration)
{
    const double ms = duration.count();
    if (!(ms >= kSmallestMs))
        return 0;
    const double steps = std::floor(std::log(ms / kSmallestMs) / std::log(kGrowth));
    return std::min(static_cast<std::size_t>(steps) + 1, Bins - 1);
}
} // namespace

void DurationQuantiles::add(Milliseconds duration)
{
    const std::size_t bin = binOf<kBins>(duration);
    ++m_bins[bin];
    m_sumsMs[bin] += duration.count();
    ++m_count;
}

DurationQuantiles::Milliseconds DurationQuantiles::percentile(int percent) const
{
    if (m_count == 0)
        return Milliseconds{0};
    const auto rank = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(percent / 100.0 * static_cast<double>(m_count))));
    std::uint64_t seen = 0;
    std::size_t bin = 0;
    for (seen += m_bins[bin]; seen < rank; seen += m_bins[bin])
        ++bin;
    return Milliseconds{m_sumsMs[bin] / m_bins[bin]};
}

} // namespace pexa
