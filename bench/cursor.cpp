// SPDX-License-Identifier: MIT
// The time cursor over a day: 24 hours of synthetic polls at 20 a second
// fed to the real window's history, then the cursor moved to instants all
// over the day. Prints the core's lookup of what the window showed at a
// poll, and the window's showing of it (the cursor set, the controls and
// the view updated and the window repainted, offscreen), each in wall time
// and, under callgrind (see bench/README.md), in instructions. Standard
// error, which has the view's line a redraw, goes to /dev/null.
//
// The day is made hard for the lookups: X5 goes unread from hour 2 to hour
// 20, Z is read only by the first ten polls, and the frames are short from
// hour 6 to hour 12, so a lookup may go back up to a day for a value and
// six hours for a frame.

#include "app/MainWindow.h"
#include "core/HistoryCursors.h"
#include "core/HistoryInstant.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "platform/Clock.h"
#include "protocol/DeviceProtocol.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/Figures.h"
#include "support/RealWindow.h"
#include "support/Redirect.h"

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PEXA_CALLGRIND_PHASE(name)                                                                 \
    do {                                                                                           \
        CALLGRIND_DUMP_STATS_AT(name);                                                             \
        CALLGRIND_ZERO_STATS;                                                                      \
    } while (false)
#else
#define PEXA_CALLGRIND_PHASE(name)                                                                 \
    do {                                                                                           \
    } while (false)
#endif

using namespace pexa;
using protocol::DeviceValue;

namespace {

constexpr std::uint64_t kPollsAnHour = 72'000;
constexpr std::uint64_t kPollsADay = 24 * kPollsAnHour;
constexpr std::size_t kShortFrame = 100;

void feedADay(PollHistory& history)
{
    PollRecord record;
    record.duration = std::chrono::milliseconds(47);
    record.frameEnding = IoEnding::Complete;
    for (std::uint64_t n = 0; n < kPollsADay; ++n) {
        const std::uint64_t hour = n / kPollsAnHour;
        record.started =
            std::chrono::steady_clock::now() - (kPollsADay - n) * PollHistory::kPollPeriod;
        record.frame.assign(hour >= 6 && hour < 12 ? kShortFrame : protocol::kFrameSize,
                            static_cast<std::uint8_t>(n));
        for (std::size_t v = 0; v < record.values.size(); ++v)
            record.values.at(v) = static_cast<int>((n * 31 + v * 7) % 256) - 128;
        if (hour >= 2 && hour < 20)
            record.values.at(static_cast<std::size_t>(DeviceValue::X5)).reset();
        if (n >= 10)
            record.values.at(static_cast<std::size_t>(DeviceValue::Z)).reset();
        history.pollDone(record);
    }
}

struct Timings
{
    std::vector<double> seconds;
    void print(const char* what) const
    {
        std::printf("%s, %zu instants: median %.3f ms, p99 %.3f ms, longest %.3f ms\n", what,
                    seconds.size(), bench::percentile(seconds, 0.5) * 1e3,
                    bench::percentile(seconds, 0.99) * 1e3, bench::percentile(seconds, 1.0) * 1e3);
    }
};

template <typename Step> double timed(const Step& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Under callgrind a few instants give the instruction counts.
    const bool fewInstants = argc > 1 && std::strcmp(argv[1], "--few") == 0;
    // The view's line a redraw would drown the figures.
    const bench::RedirectedStderr quiet("/dev/null");
    QApplication app(bench::offscreenByDefault(argc), argv);
    SerialPortList portList;
    PollHistory history(std::chrono::hours(24));
    feedADay(history);
    MainWindow window(AppServices{.clock = Clock::system(),
                                  .portList = portList,
                                  .readTimeout = SerialPort::kStandardReadTimeout,
                                  .history = &history});
    window.show();
    QApplication::processEvents();
    auto& cursors = *window.findChild<HistoryCursors*>(QStringLiteral("historyCursors"));

    std::mt19937_64 random(31);
    std::uniform_int_distribution<std::uint64_t> anyPoll(history.firstPoll(),
                                                         history.endPoll() - 1);
    std::vector<std::uint64_t> instants{history.endPoll() - 1, 11, 2 * kPollsAnHour,
                                        12 * kPollsAnHour - 1, 20 * kPollsAnHour - 1};
    const std::size_t count = fewInstants ? 20 : 2000;
    while (instants.size() < count)
        instants.push_back(anyPoll(random));

    std::printf("history: %zu polls over 24 h, %.1f MB accounted\n",
                static_cast<std::size_t>(history.endPoll() - history.firstPoll()),
                static_cast<double>(history.bytes()) / 1e6);
    PEXA_CALLGRIND_PHASE("filled");
    Timings lookups;
    for (const std::uint64_t poll : instants)
        lookups.seconds.push_back(timed([&] { static_cast<void>(instantAt(history, poll)); }));
    PEXA_CALLGRIND_PHASE("lookups");
    Timings shown;
    for (const std::uint64_t poll : instants) {
        shown.seconds.push_back(timed([&] {
            cursors.show(poll);
            window.repaint();
        }));
    }
    PEXA_CALLGRIND_PHASE("shown");
    lookups.print("lookup of the instant (core)");
    shown.print("cursor moved and the poll shown (window repainted)");
    return 0;
}
