// SPDX-License-Identifier: MIT
// The history's memory: an hour of synthetic polls at 20 a second fed to a
// store sized for an hour, then a second hour that overwrites the first.
// Prints what the store accounts for and what the process's resident set
// grew by, as bytes an hour and a poll.

#include "core/PollHistory.h"
#include "pexa-sim/ResidentSize.h"
#include "support/SyntheticPolls.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

using namespace pexa;

namespace {

constexpr std::uint64_t kPollsAnHour = bench::kSyntheticPollsAnHour;
// What a poll holds as it comes off the line: its frame, its register
// bytes and endings, its times.
constexpr double kPollBytesAnHour = 19.6e6;

} // namespace

int main()
{
    const std::uint64_t before = sim::residentBytes();
    PollHistory history(PollHistory::kDefaultSpan);
    // The records are made outside the store's steady state, one reused.
    const auto fedStart = std::chrono::steady_clock::now();
    for (std::uint64_t n = 0; n < kPollsAnHour; ++n)
        history.pollDone(bench::syntheticPoll(n));
    const auto fed = std::chrono::steady_clock::now() - fedStart;
    const std::uint64_t afterAnHour = sim::residentBytes();
    for (std::uint64_t n = kPollsAnHour; n < 2 * kPollsAnHour; ++n)
        history.pollDone(bench::syntheticPoll(n));
    const std::uint64_t afterTwo = sim::residentBytes();

    // The ring is rounded up to whole blocks of the pyramid's top level: a
    // little more than the hour asked for.
    const double hoursHeld =
        static_cast<double>(history.capacity()) / static_cast<double>(kPollsAnHour);
    const double accounted = static_cast<double>(history.bytes());
    const double grew = static_cast<double>(afterAnHour - before);
    std::printf("history: room for %zu polls (%.3f h at 20/s), %.2f MB in all\n",
                history.capacity(), hoursHeld, accounted / 1e6);
    std::printf("accounted by the store: %.2f MB an hour, %.0f bytes a poll "
                "(the polls themselves: %.1f MB an hour; goal at most 25 MB)\n",
                accounted / hoursHeld / 1e6, accounted / static_cast<double>(history.capacity()),
                kPollBytesAnHour / 1e6);
    std::printf("resident set: %.2f MB an hour held (%.2f MB grown over the first hour), "
                "%.2f MB more over the second, which overwrote it\n",
                grew / hoursHeld / 1e6, grew / 1e6,
                static_cast<double>(afterTwo - afterAnHour) / 1e6);
    std::printf("feeding: %.0f ns a poll, the record made included\n",
                std::chrono::duration<double, std::nano>(fed).count() /
                    static_cast<double>(kPollsAnHour));
    return 0;
}
