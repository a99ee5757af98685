// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace pexa::test {

// Bytes on the line, either way.
using Bytes = std::vector<std::uint8_t>;

} // namespace pexa::test
