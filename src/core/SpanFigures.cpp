// SPDX-License-Identifier: MIT
#include "core/SpanFigures.h"

#include "core/HistoryInstant.h"

#include <algorithm>

namespace pexa {

namespace {
std::optional<frame::SliceSamples> sliceShown(const HistorySource& history,
                                              const HistoryInstant& instant, frame::Slice slice)
{
    if (!instant.framePoll)
        return std::nullopt;
    const auto frame = history.poll(*instant.framePoll).frame();
    return frame::samplesOf(
        slice, std::span<const std::uint8_t, frame::kSize>(frame.data(), frame::kSize));
}
} // namespace

SpanFigures spanFigures(const HistorySource& history, std::uint64_t a, std::uint64_t b,
                        frame::Slice slice)
{
    SpanFigures figures;
    figures.a = a;
    figures.b = b;
    figures.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        history.poll(b).started() - history.poll(a).started());
    const HistoryInstant atA = instantAt(history, a);
    const HistoryInstant atB = instantAt(history, b);
    const std::uint64_t first = std::min(a, b);
    const std::uint64_t end = std::max(a, b) + 1;
    for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v) {
        ValueAcross& value = figures.values.at(v);
        value.atA = atA.values.at(v);
        value.atB = atB.values.at(v);
        value.between = history.stats(static_cast<protocol::DeviceValue>(v), first, end);
    }
    figures.sliceAtA = sliceShown(history, atA, slice);
    figures.sliceAtB = sliceShown(history, atB, slice);
    figures.sliceBetween = history.sliceStats(slice, first, end);
    return figures;
}

} // namespace pexa
