// SPDX-License-Identifier: MIT
#include "platform/Clock.h"

#include <chrono>

namespace pexa {

namespace {
// Gives steady_clock's time in seconds through one shared instance, built at the first call of
// Clock::system().
class MonotonicClock final : public Clock
{
public:
    double now() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

Clock& Clock::system()
{
    static MonotonicClock clock;
    return clock;
}

} // namespace pexa
