// SPDX-License-Identifier: MIT
#pragma once

#include "posix/Result.h"

#include <system_error>

namespace pexa::posix {

// How a step that gives nothing back ended: it succeeded, or it failed for
// the reason in error(), as the system names it (error().message() is
// errno's text). Reads and writes say more than this: see serial/IoEnding.h.
using SystemResult = Result<void, std::error_code>;

} // namespace pexa::posix
