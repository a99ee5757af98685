// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

#include <cstdint>

// The frame view's grey levels: a sample's level is its value over 64, so
// that the dim samples a sensor gives spread over the whole grey scale and
// everything from 64 up is white. The view and the history's kymograph show
// a sample alike.
namespace pexa::frame_grey {

inline constexpr float kWhiteFrom = 64.0F;

// Unclamped: the view's profile rises with it past the white.
constexpr float levelOf(std::uint8_t sample)
{
    return static_cast<float>(sample) / kWhiteFrom;
}

// A level clamped to 0..1 as an opaque grey.
QColor grey(double level);

// The grey a sample is shown in, 0..255, as a Grayscale8 pixel.
std::uint8_t pixelOf(std::uint8_t sample);

} // namespace pexa::frame_grey
