// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/Frame.h"

// Where the samples of a frame stand in the pictures the operator sees. Sample
// n belongs to column n / 16 and row n mod 16; the flip buttons mirror the
// columns left to right and the rows top to bottom.
namespace pexa::frame_layout {

inline constexpr int kSide = static_cast<int>(frame::kSide);

// Displayed index of column or row k, mirrored while its flip button is on.
// A mirror is its own inverse, so the same rule maps a displayed index back.
constexpr int displayed(int k, bool mirrored)
{
    return mirrored ? kSide - 1 - k : k;
}

struct Flips
{
    bool x = false;
    bool y = false;
};

// A tile as displayed: column counted from the left, row from the bottom.
struct Tile
{
    int column = 0;
    int row = 0;
};

// The sample drawn at a displayed tile.
constexpr int sampleShownAt(Tile tile, Flips flips)
{
    return kSide * displayed(tile.column, flips.x) + displayed(tile.row, flips.y);
}

} // namespace pexa::frame_layout
