// SPDX-License-Identifier: MIT
#pragma once

#include "capture/RunClock.h"
#include "core/PollRecord.h"

#include <cstdint>
#include <string>

// The --csv file: a header, then one row per poll, each ended by "\n":
// sequence,time_us,frame_length,reg2,...,reg15,s0,...,s255. A register whose
// read gave nothing, and every sample of a frame that did not come whole, is
// an empty cell, so each row has the same columns.
namespace pexa::capture {

std::string csvHeader();
std::string csvRow(std::uint64_t sequence, const PollRecord& record, const RunClock& clock);

} // namespace pexa::capture
