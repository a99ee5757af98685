// SPDX-License-Identifier: MIT
#pragma once

#include "core/PollRecord.h"

#include <cstdint>

namespace pexa::bench {

// Poll n of a run at 20 polls a second: a whole frame, every register's
// byte and every value, each changing from poll to poll.
PollRecord syntheticPoll(std::uint64_t n);

} // namespace pexa::bench
