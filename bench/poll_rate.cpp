// SPDX-License-Identifier: MIT
// Polls a second of the real window against the real pexa-sim, once keeping
// to a 57600-baud line and once unpaced. Each mode runs Run for two full
// windows of the window's own meter and takes the rate three ways: what the
// meter shows for its second window (its first starts at the window's
// creation, truncated to the second, so it is short), the polls the simulator
// logged a second, and the poll timer's ticks the host saw. Poll durations
// come from the host (one call of AppController::dump() per tick) and from
// the log (rx 41 to tx 0f).

#include "AppController.h"
#include "pexa-sim/ChildProcess.h"
#include "support/Figures.h"
#include "support/RealWindow.h"
#include "support/Redirect.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pexa::bench;
using pexa::sim::Simulator;

namespace {

constexpr double kMeterWindow = 10.0;
// Past the second meter update, which comes with the first poll at or after
// 20 s from the window start.
constexpr double kPastSecondUpdate = 0.5;
// Left out of the steady rate: the start of polling.
constexpr double kSettle = 1.0;

struct Mode
{
    const char* name;
    std::vector<std::string> simOptions;
    double wireSeconds; // per poll; 0 when unpaced
};

std::vector<double> lengths(const std::vector<Span>& spans)
{
    std::vector<double> out;
    for (const auto& span : spans)
        out.push_back(span.length());
    return out;
}

std::vector<double> lengths(const std::vector<LoggedPoll>& polls)
{
    std::vector<double> out;
    for (const auto& poll : polls) {
        if (poll.end > 0)
            out.push_back(poll.end - poll.start);
    }
    return out;
}

std::vector<double> startsOf(const std::vector<Span>& spans)
{
    std::vector<double> starts;
    for (const auto& span : spans)
        starts.push_back(span.start);
    return starts;
}

// The time from each tick's start to the next one's.
std::vector<double> tickToTick(const std::vector<Span>& ticks)
{
    std::vector<double> out;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        out.push_back(ticks[i].start - ticks[i - 1].start);
    return out;
}

double ms(double seconds)
{
    return seconds * 1000;
}

std::string measure(TimedApplication& app, const Mode& mode, const fs::path& directory)
{
    const fs::path log = directory / (std::string(mode.name) + ".log");
    auto options = mode.simOptions;
    options.insert(options.end(), {"--log", log.string()});
    Simulator simulator(options);

    QString meter;
    bool bothWindows = false;
    {
        const RedirectedStderr diagnostics(
            (directory / (std::string(mode.name) + ".stderr")).string());
        RealWindow window(simulator.path());
        const auto windowStart = window.controller().meterWindowStart();
        app.startRecording();
        window.setRunning(true);
        runEventLoopUntil(windowStart + 2 * kMeterWindow + kPastSecondUpdate);
        window.setRunning(false);
        app.stopRecording();
        bothWindows = window.controller().meterWindowStart() >= windowStart + 2 * kMeterWindow;
        meter = window.meter();
    }
    simulator.stop();

    const auto polls = loggedPolls(log);
    const double rate = steadyRate(startsOf(polls), kSettle);
    const auto host = lengths(app.polls());
    const auto logged = lengths(polls);
    std::vector<Span> deferred;
    std::vector<Span> immediate;
    for (const auto& repaint : app.repaints())
        (repaint.insidePoll ? immediate : deferred).push_back(repaint);
    const auto repaints = lengths(deferred);
    const double perPoll =
        app.polls().empty() ? 0.0 : 1.0 / static_cast<double>(app.polls().size());
    double immediateSeconds = 0;
    for (const auto& repaint : immediate)
        immediateSeconds += repaint.length();
    const double hostP50 = percentile(host, 0.5);
    const double hostP99 = percentile(host, 0.99);
    const std::string meterText = bothWindows ? meter.toStdString() : "n/a";

    std::printf("%s (pexa-sim %s)\n", mode.name,
                mode.simOptions.empty() ? "unpaced" : "--pace-baud 57600");
    std::printf("  polls logged        %zu over %.2f s; steady part (after %.0f s) %.2f polls/s,"
                " ratio %.3f of %.0f\n",
                polls.size(), polls.empty() ? 0.0 : polls.back().start - polls.front().start,
                kSettle, rate, rate / kPollCeiling, kPollCeiling);
    std::printf("  host poll ticks     %zu, steady %.2f a second\n", app.polls().size(),
                steadyRate(startsOf(app.polls()), kSettle));
    std::printf("  meter, 2nd window   %s\n", meterText.c_str());
    std::printf("  poll, host dump()   p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", ms(hostP50),
                ms(hostP99), ms(percentile(host, 1.0)));
    std::printf("  poll, log 41..0f    p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                ms(percentile(logged, 0.5)), ms(percentile(logged, 0.99)),
                ms(percentile(logged, 1.0)));
    std::printf("  repaint, next pass  %zu, p50 %.2f ms, p99 %.2f ms; frame view redraws %zu\n",
                repaints.size(), ms(percentile(repaints, 0.5)), ms(percentile(repaints, 0.99)),
                app.viewRedraws());
    std::printf("  repaint, in dump()  %.1f a poll, %.2f ms a poll\n",
                static_cast<double>(immediate.size()) * perPoll, ms(immediateSeconds * perPoll));
    const auto cycles = tickToTick(app.polls());
    std::printf("  tick to tick        p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                ms(percentile(cycles, 0.5)), ms(percentile(cycles, 0.99)),
                ms(percentile(cycles, 1.0)));
    std::printf("  wire time per poll  %.2f ms; host overhead p50 %.2f ms, p99 %.2f ms\n",
                ms(mode.wireSeconds), ms(hostP50 - mode.wireSeconds),
                ms(hostP99 - mode.wireSeconds));

    char summary[256];
    std::snprintf(
        summary, sizeof summary,
        "%s: %.2f polls/s, ratio %.3f, meter %s, p50 %.1f ms, p99 %.1f ms, overhead %.1f ms",
        mode.name, rate, rate / kPollCeiling, meterText.c_str(), ms(hostP50), ms(hostP99),
        ms(hostP50 - mode.wireSeconds));
    return summary;
}

} // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    try {
        const fs::path directory =
            argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "pexa-bench";
        fs::create_directories(directory);
        std::printf("poll_rate: wire logs and pexa's diagnostics in %s\n", directory.c_str());
        const Mode modes[] = {{"paced-57600", {"--pace-baud", "57600"}, kPollWireSeconds},
                              {"unpaced", {}, 0.0}};
        std::vector<std::string> summaries;
        for (const auto& mode : modes) {
            std::fflush(stdout);
            summaries.push_back(measure(app, mode, directory));
        }
        for (const auto& line : summaries)
            std::printf("%s\n", line.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "poll_rate: %s\n", e.what());
        return 1;
    }
    return 0;
}
