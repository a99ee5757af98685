// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// A frame: the device's picture, one unsigned 8-bit sample a pixel. Samples
// come column by column: sample n lies in column n / 16 and row n % 16.
namespace pexa::frame {

inline constexpr std::size_t kSide = 16;
inline constexpr std::size_t kSize = kSide * kSide; // 256 samples

} // namespace pexa::frame
