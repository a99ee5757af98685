// SPDX-License-Identifier: MIT
#pragma once

#include "capture/RunClock.h"
#include "core/PollRecord.h"
#include "pollrows/PollRows.h"

#include <cstdint>
#include <string>

// The --csv file: pollrows/PollRows.h's header, then one row per poll,
// each ended by "\n".
namespace pexa::capture {

using poll_rows::csvHeader;
std::string csvRow(std::uint64_t sequence, const PollRecord& record, const RunClock& clock);

} // namespace pexa::capture
