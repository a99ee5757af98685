// SPDX-License-Identifier: MIT
#include "view/FrameGrey.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace pexa::frame_grey {

QColor grey(double level)
{
    const double g = std::clamp(level, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(g), static_cast<float>(g), static_cast<float>(g),
                            1.0F);
}

std::uint8_t pixelOf(std::uint8_t sample)
{
    // Through the same colour the view paints, so the two never differ by
    // a rounding.
    static const auto pixels = [] {
        std::array<std::uint8_t, std::numeric_limits<std::uint8_t>::max() + 1> table{};
        for (std::size_t s = 0; s < table.size(); ++s)
            table.at(s) =
                static_cast<std::uint8_t>(qRed(grey(levelOf(static_cast<std::uint8_t>(s))).rgb()));
        return table;
    }();
    return pixels.at(sample);
}

} // namespace pexa::frame_grey
