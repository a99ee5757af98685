// SPDX-License-Identifier: MIT
#pragma once

namespace pexa {

// Seconds as a double that grow with real time; only differences matter.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

    // The monotonic system clock (seconds since boot, unaffected by changes
    // of the wall-clock time).
    static Clock& system();
};

} // namespace pexa
