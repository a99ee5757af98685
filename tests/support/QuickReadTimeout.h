// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace pexa::test {

// The read time-out of a port or window whose test is not about the
// time-out's length: a silent register or a stopped line costs a fifth of the
// product's second, and a reply from a thread on the far side still comes
// well within it.
inline constexpr std::chrono::duration<double> kQuickReadTimeout{0.2};

} // namespace pexa::test
