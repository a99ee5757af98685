// SPDX-License-Identifier: MIT
#pragma once

#include "core/PollRecord.h"

#include <cstdint>

namespace pexa::bench {

// Polls at 20 a second that read as 72,000 an hour of a busy device would:
// poll n starts n periods after the monotonic clock's epoch, with a whole
// frame (every sample n), every register read whole and every value, each
// moving at its own rate: no poll a mark.
inline constexpr std::uint64_t kSyntheticPollsAnHour = 72'000;
PollRecord syntheticPoll(std::uint64_t n);

} // namespace pexa::bench
