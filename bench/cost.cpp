// SPDX-License-Identifier: MIT
// What polling costs the host: the real window polling an unpaced pexa-sim
// at the timer's 20 polls a second for 30 s. CPU time is user plus system
// from getrusage (all threads), the resident set comes from
// /proc/self/statm and the peak from ru_maxrss. pexa logs one diagnostic
// line per redraw, to standard error (here a file, as a desktop session
// keeps it) and to syslog; its share comes from logging the same line again
// after the run.

#include "log/Log.h"
#include "pexa-sim/ChildProcess.h"
#include "platform/Clock.h"
#include "support/Figures.h"
#include "support/RealWindow.h"
#include "support/Redirect.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;
using namespace pexa::bench;
using pexa::sim::Simulator;

namespace {

// Takes three snapshots of the process during one continuous run, at the start, once settled and
// at the end, and reports the differences between them. The application object separately records
// the CPU time of each poll and repaint, which splits the main thread's share. Recording starts
// before polling does, and the window is gone before the simulator stops. The cost of a log line
// is measured last, with polling stopped but standard error still redirected, and then scaled by
// the redraws a poll.
constexpr double kRunSeconds = 30.0;
// RSS and CPU are compared from here on, past the first paints and opens.
constexpr double kSettledSeconds = 5.0;
constexpr int kLogSamples = 2000;

// The time, CPU and poll count are running totals, so they mean something only as the difference
// of two samples; the resident set is a momentary value.
struct Sample
{
    double time = 0;
    double cpu = 0;
    std::size_t resident = 0;
    std::size_t polls = 0;
};

// Braced initialisers are evaluated left to right, so the clock and the CPU time are read before
// the resident set is looked up.
Sample sample(const TimedApplication& app)
{
    return {pexa::Clock::system().now(), cpuSeconds(), residentBytes(), app.polls().size()};
}

double mib(std::size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    try {
        const fs::path directory =
            argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "pexa-bench";
        fs::create_directories(directory);
        const fs::path diagnosticsFile = directory / "cost.stderr";
        Simulator simulator({});

        Sample start, settled, end;
        double logLineCpu = 0;
        {
            // Declared before the window, so it is destroyed after it: what the window logs while
            // closing still goes to the file.
            const RedirectedStderr diagnostics(diagnosticsFile.string());
            RealWindow window(simulator.path());
            // Must come before polling starts: the whole-run figures divide by end.polls without
            // subtracting start.polls.
            app.startRecording();
            start = sample(app);
            window.setRunning(true);
            runEventLoopUntil(start.time + kSettledSeconds);
            settled = sample(app);
            // Both waits count from start.time, so a late return from the first one does not
            // lengthen the run.
            runEventLoopUntil(start.time + kRunSeconds);
            end = sample(app);
            window.setRunning(false);
            app.stopRecording();

            // No event loop runs between the two CPU readings, so no timer tick mixes into the
            // cost of the lines. If the 2000 lines take 20 ms together, one costs 10 us.
            const double before = cpuSeconds();
            for (int i = 0; i < kLogSamples; ++i)
                pexa::logLine("CHAR->>> %d", 256);
            logLineCpu = (cpuSeconds() - before) / kLogSamples;
        }
        simulator.stop();

        const auto& polls = app.polls();
        const double pollCount = static_cast<double>(polls.size());
        double pollCpu = 0, immediateCpu = 0, deferredCpu = 0;
        for (const auto& poll : polls)
            pollCpu += poll.cpu;
        // An immediate repaint runs inside poll(), so its CPU time is already part of pollCpu and
        // must not be added to it; a deferred one comes on top.
        for (const auto& repaint : app.repaints())
            (repaint.insidePoll ? immediateCpu : deferredCpu) += repaint.cpu;

        // With 100 polls at 5 s and 600 at 30 s, 500 polls fall in 25 s. If they took 0.75 s of
        // CPU, that is 1.5 ms a poll and 3 % of one core.
        const double steadyPolls = static_cast<double>(end.polls - settled.polls);
        const double steadyCpu = end.cpu - settled.cpu;
        const double steadyWall = end.time - settled.time;
        const double cpuPerPoll = steadyCpu / steadyPolls;
        const double share = steadyCpu / steadyWall;
        // Redraws and polls are both counted over the whole recording here, not just the settled
        // stretch.
        const double redrawsPerPoll = static_cast<double>(app.viewRedraws()) / pollCount;
        const double logPerPoll = logLineCpu * redrawsPerPoll;
        // Converted to signed before subtracting, since the set can shrink and an unsigned
        // difference would wrap to a huge number.
        const long growth = static_cast<long>(end.resident) - static_cast<long>(settled.resident);

        std::printf("cost: %.0f s of Run against an unpaced pexa-sim; pexa's diagnostics in %s,"
                    " syslog %s\n",
                    kRunSeconds, diagnosticsFile.c_str(),
                    fs::exists("/dev/log") ? "to /dev/log" : "dropped (no /dev/log)");
        std::printf("  polls                %zu, %.2f a second over %.0f..%.0f s\n", polls.size(),
                    steadyPolls / steadyWall, kSettledSeconds, kRunSeconds);
        std::printf("  CPU %2.0f..%.0f s          %.1f ms: %.3f ms a poll, %.2f %% of one core\n",
                    kSettledSeconds, kRunSeconds, steadyCpu * 1e3, cpuPerPoll * 1e3, share * 100);
        std::printf("  CPU  0..%.0f s          %.1f ms: %.3f ms a poll, %.2f %% of one core\n",
                    kRunSeconds, (end.cpu - start.cpu) * 1e3,
                    (end.cpu - start.cpu) / static_cast<double>(end.polls) * 1e3,
                    (end.cpu - start.cpu) / (end.time - start.time) * 100);
        std::printf("  main thread a poll   poll() %.3f ms (%.3f ms of it repainting at once),"
                    " next-pass repaint %.3f ms\n",
                    pollCpu / pollCount * 1e3, immediateCpu / pollCount * 1e3,
                    deferredCpu / pollCount * 1e3);
        std::printf("  diagnostic line      %.1f us each, %.2f redraws a poll: %.3f ms a poll,"
                    " %.1f %% of the CPU a poll\n",
                    logLineCpu * 1e6, redrawsPerPoll, logPerPoll * 1e3,
                    logPerPoll / cpuPerPoll * 100);
        // Read only now, so the peak covers the process's whole life, including start-up and the
        // logging loop.
        std::printf("  peak RSS             %.1f MiB\n", mib(peakResidentBytes()));
        std::printf("  RSS %.0f s -> %.0f s       %.2f MiB -> %.2f MiB: %+ld KiB\n",
                    kSettledSeconds, kRunSeconds, mib(settled.resident), mib(end.resident),
                    growth / 1024);
        std::printf("cost: %.3f ms CPU a poll, %.2f %% of one core, peak RSS %.1f MiB,"
                    " RSS %+ld KiB over %.0f..%.0f s, diagnostic line %.1f %% of the CPU\n",
                    cpuPerPoll * 1e3, share * 100, mib(peakResidentBytes()), growth / 1024,
                    kSettledSeconds, kRunSeconds, logPerPoll / cpuPerPoll * 100);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cost: %s\n", e.what());
        return 1;
    }
    return 0;
}
