// SPDX-License-Identifier: MIT
#pragma once

#include "core/sinks/Sinks.h"

#include <cstdint>
#include <span>

namespace pexa {

// What a front end without a window has no use for: it takes the frame and
// the values from the poll's record (PollListener) instead, and shows no
// polls a second. A PollOutputs of these, its values left null, shows
// nothing.
class NoFrame final : public FrameSink
{
public:
    void showFrame(std::span<const std::uint8_t> /*frame*/) override {}
};

class NoDecimal final : public DecimalSink
{
public:
    void setOneDecimal(float /*value*/) override {}
};

} // namespace pexa
