// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/FrameLayout.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <span>

namespace pexa {

// A frame of 256 samples oriented as the large image shows it, top row first:
// what the operator saves or copies is what they see, in the samples' own
// values (not the view's grey levels, which turn everything from 64 up white).
namespace frame_image {

// 16 x 16 pixels, Grayscale8, each pixel the sample's value.
QImage picture(std::span<const std::uint8_t> frame, frame_layout::Flips flips);

// The picture with every sample a square of scale x scale pixels.
QImage enlarged(const QImage& picture, int scale);

// 16 lines of 16 comma-separated decimal values, each line ended by "\n".
QByteArray csv(std::span<const std::uint8_t> frame, frame_layout::Flips flips);

// The picture encoded as a PNG file.
QByteArray png(const QImage& picture);

} // namespace frame_image
} // namespace pexa
