// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// One line of 16 samples taken from each frame, as the history's kymograph
// draws a frame a poll and its cursors measure it: a row, a column, or the
// mean of the rows or of the columns. Rows and columns are the samples' own
// (frame.h), not the flipped picture's.
namespace pexa::frame {

struct Slice
{
    enum class Kind : std::uint8_t
    {
        Row,        // the 16 samples of row index, column 0 first
        Column,     // the 16 samples of column index, row 0 first
        RowsMean,   // for each column, the mean of its 16 rows
        ColumnsMean // for each row, the mean of its 16 columns
    };

    static constexpr std::size_t kDefaultRow = 8;

    Kind kind = Kind::Row;
    std::size_t index = kDefaultRow; // for Row and Column only

    bool operator==(const Slice&) const = default;
};

using SliceSamples = std::array<std::uint8_t, kSide>;

// frame holds kSize samples. A mean is rounded to the nearest.
constexpr SliceSamples samplesOf(Slice slice, std::span<const std::uint8_t, kSize> frame)
{
    SliceSamples line{};
    for (std::size_t k = 0; k < kSide; ++k) {
        switch (slice.kind) {
        case Slice::Kind::Row:
            line.at(k) = frame[(k * kSide) + slice.index];
            break;
        case Slice::Kind::Column:
            line.at(k) = frame[(slice.index * kSide) + k];
            break;
        case Slice::Kind::RowsMean:
        case Slice::Kind::ColumnsMean: {
            unsigned sum = 0;
            for (std::size_t j = 0; j < kSide; ++j)
                sum += slice.kind == Slice::Kind::RowsMean ? frame[(k * kSide) + j]
                                                           : frame[(j * kSide) + k];
            line.at(k) = static_cast<std::uint8_t>((sum + (kSide / 2)) / kSide);
            break;
        }
        }
    }
    return line;
}

} // namespace pexa::frame
