// SPDX-License-Identifier: MIT
#pragma once

#include "core/PollRecord.h"
#include "platform/Clock.h"

#include <functional>
#include <optional>

namespace pexa::test {

// A clock the test moves by hand.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double start = 5000.25) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

// Told of the session's polls, as a recorder would be: how many reached the
// device and what the last one read.
class PollCounter final : public PollListener
{
public:
    void pollDone(const PollRecord& record) override
    {
        ++count;
        last = record;
        if (then)
            then(record);
    }

    int count = 0;
    std::optional<PollRecord> last;
    // Runs after each poll, when set.
    std::function<void(const PollRecord&)> then;
};

} // namespace pexa::test
