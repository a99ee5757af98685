// SPDX-License-Identifier: MIT
#pragma once

#include <system_error>

namespace pexa::posix {

// How a step that gives nothing back ended: it succeeded, or it failed for
// the reason in error(), as the system names it (error().message() is
// errno's text). Reads and writes say more than this: see serial/IoEnding.h.
//
// It has no conversion to bool on purpose. A std::error_code is true on
// failure; code written for one, `if (auto error = port.open())`, would
// compile against a result that is true on success and mean the opposite.
class [[nodiscard]] SystemResult
{
public:
    static SystemResult success() { return SystemResult(std::error_code()); }
    // why is set; an empty code would make no failure.
    static SystemResult failure(std::error_code why) { return SystemResult(why); }
    static SystemResult failure(std::errc why) { return failure(std::make_error_code(why)); }

    bool succeeded() const { return !m_error; }
    // Why it failed; empty on success.
    const std::error_code& error() const { return m_error; }

private:
    explicit SystemResult(std::error_code error) : m_error(error) {}

    std::error_code m_error;
};

} // namespace pexa::posix
