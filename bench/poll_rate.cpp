// SPDX-License-Identifier: MIT
// Polls a second of the real window against the real pexa-sim, once keeping
// to a 57600-baud line and once unpaced. Each mode runs Run for two full
// windows of the window's own meter and takes the rate three ways: what the
// meter shows for its second window (its first starts at the window's
// creation, truncated to the second, so it is short), the polls the simulator
// logged a second, and the poll timer's ticks the host saw. Poll durations
// come from the host (one call of Poller::poll() per tick) and from
// the log (rx 41 to tx 0f).
//
// Then side by side, each in a process of its own and measured from outside
// (polls from the simulator's log, CPU from the process's CPU clock): pexa's
// real window shown on an X server of the benchmark's own, the limit (the
// same exchanges on an absolute 50 ms schedule with no window) and the peer
// (the same polling in Python with pyserial and a pyqtgraph window), paced
// and unpaced, on an idle machine and with every core busy; then pexa and
// the limit paced with the bytes handed over by a simulated USB adapter
// whose latency is 16 ms (a common default) and 1 ms (made fast). Then pexa
// against the limit plus the floor (bench/floor_window: a window with no I/O
// drawing the same results on the same timer) on each paced rhythm, idle and
// with every core busy, as medians of interleaved rounds. Last, pexa's
// resident set over a long paced run.
//
// --pane-only runs the pane rows alone: the real window with its history
// pane shown and with it hidden (View ▸ History), paced at 57600, both at
// once, each on a simulator of its own, over P seconds cut into 10 s windows:
// the rate and CPU a poll of each window, their spread, and what the pane
// adds to the CPU a poll.
//
//   poll_rate [--seconds S] [--rss-seconds N] [--rounds R] [--round-seconds T]
//             [--pane-seconds P]
//             [--side-by-side-only | --rss-only | --floor-only | --pane-only]
//             [--window PEXA_WINDOW] [--limit POLL_LIMIT] [DIR]
//
// S (20) is the stretch each program is measured over, N (600) the length of
// the resident-set run, which polls in the background alongside the rest
// (0 leaves it out), R (5) the rounds of the floor rows and T (6) each
// program's stretch in them, P (300) the pane rows' stretch. --side-by-side-only
// leaves out the in-process figures, --rss-only all but the resident set,
// --floor-only all but the floor rows;
// --window and --limit measure another build's bench/pexa_window and
// bench/poll_limit side by side, e.g. the code before a change.

#include "pexa-sim/ChildProcess.h"
#include "platform/Clock.h"
#include "support/Figures.h"
#include "support/RealWindow.h"
#include "support/Redirect.h"
#include "support/SideBySide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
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
// The pane rows' windows, over which each rate and CPU a poll is taken.
constexpr double kPaneWindow = 10.0;

struct Mode
{
    const char* name;
    std::vector<std::string> simOptions;
    double wireSeconds; // per poll; 0 when unpaced
    bool withPeer = true;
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
        // The meter's first window began at the whole second the window was
        // made in.
        const auto windowStart = std::floor(pexa::Clock::system().now());
        app.startRecording();
        window.setRunning(true);
        runEventLoopUntil(windowStart + 2 * kMeterWindow + kPastSecondUpdate);
        window.setRunning(false);
        app.stopRecording();
        bothWindows = window.meterUpdates() >= 2;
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
    std::printf("  poll, host poll()   p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", ms(hostP50),
                ms(hostP99), ms(percentile(host, 1.0)));
    std::printf("  poll, log 41..0f    p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                ms(percentile(logged, 0.5)), ms(percentile(logged, 0.99)),
                ms(percentile(logged, 1.0)));
    std::printf("  repaint, next pass  %zu, p50 %.2f ms, p99 %.2f ms; frame view redraws %zu\n",
                repaints.size(), ms(percentile(repaints, 0.5)), ms(percentile(repaints, 0.99)),
                app.viewRedraws());
    std::printf("  repaint, in poll()  %.1f a poll, %.2f ms a poll\n",
                static_cast<double>(immediate.size()) * perPoll, ms(immediateSeconds * perPoll));
    std::printf("  paints a poll       (widget: paints, ms)");
    for (const auto& [widget, paints] : app.paintsByWidget()) {
        if (paints.count > 0)
            std::printf(" %s %.2f %.3f;", widget.c_str(),
                        static_cast<double>(paints.count) * perPoll, ms(paints.seconds * perPoll));
    }
    std::printf("\n");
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

struct Options
{
    double seconds = 20;
    double rssSeconds = 600;
    int rounds = 5;
    double roundSeconds = 6;
    bool sideBySideOnly = false;
    bool residentOnly = false;
    bool floorOnly = false;
    bool paneOnly = false;
    double paneSeconds = 300;
    double paneCallgrindSeconds = 30;
    std::string window = PEXA_BENCH_WINDOW;
    std::string limit = PEXA_BENCH_LIMIT;
    fs::path directory = fs::temp_directory_path() / "pexa-bench";
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc)
            options.seconds = std::stod(argv[++i]);
        else if (argument == "--rss-seconds" && i + 1 < argc)
            options.rssSeconds = std::stod(argv[++i]);
        else if (argument == "--window" && i + 1 < argc)
            options.window = argv[++i];
        else if (argument == "--limit" && i + 1 < argc)
            options.limit = argv[++i];
        else if (argument == "--side-by-side-only")
            options.sideBySideOnly = true;
        else if (argument == "--rss-only")
            options.residentOnly = true;
        else if (argument == "--floor-only")
            options.floorOnly = true;
        else if (argument == "--pane-only")
            options.paneOnly = true;
        else if (argument == "--pane-seconds" && i + 1 < argc)
            options.paneSeconds = std::stod(argv[++i]);
        else if (argument == "--pane-callgrind-seconds" && i + 1 < argc)
            options.paneCallgrindSeconds = std::stod(argv[++i]);
        else if (argument == "--round-seconds" && i + 1 < argc)
            options.roundSeconds = std::stod(argv[++i]);
        else if (argument == "--rounds" && i + 1 < argc)
            options.rounds = std::max(1, std::stoi(argv[++i]));
        else
            options.directory = argument;
    }
    return options;
}

const Program kPeer{"peer", PEXA_BENCH_PYTHON, {PEXA_BENCH_PEER_SCRIPT}};

struct Comparison
{
    std::string label;
    ProgramRun pexa, limit, peer;
};

Comparison compare(const Program& pexa, const Program& limit, const Mode& mode, const char* load,
                   const fs::path& directory, double seconds)
{
    Comparison out{std::string(mode.name) + ", " + load, {}, {}, {}};
    for (auto [program, run] : {std::pair{&pexa, &out.pexa}, std::pair{&limit, &out.limit},
                                std::pair{&kPeer, &out.peer}}) {
        if (program == &kPeer && !mode.withPeer)
            continue;
        const std::string stem = program->name + "-" + mode.name + "-" + load;
        *run = measureProgram(*program, mode.simOptions, directory / (stem + ".log"),
                              directory / (stem + ".stderr"), seconds);
        std::printf("  %-28s %-6s %6.2f polls/s, CPU %.3f ms a poll (%.2f %% of one core)\n",
                    out.label.c_str(), program->name.c_str(), run->pollsPerSecond(),
                    ms(run->cpuPerPoll()), run->cpuSeconds / run->seconds * 100);
        std::fflush(stdout);
    }
    return out;
}

void sideBySide(const Program& pexa, const std::vector<Mode>& modes, const Options& options)
{
    std::printf("side by side on %u cores, each program measured over %.0f s of steady polling"
                " (window on Xvfb %s):\n",
                usableCores(), options.seconds, std::getenv("DISPLAY"));
    const Program limit{"limit", options.limit, {}};
    std::vector<Comparison> comparisons;
    for (const char* load : {"idle", "all cores busy"}) {
        std::optional<CpuLoad> busy;
        if (std::string(load) != "idle")
            busy.emplace();
        for (const auto& mode : modes)
            comparisons.push_back(
                compare(pexa, limit, mode, load, options.directory, options.seconds));
    }
    std::printf("| cores | pacing, load | pexa polls/s | limit polls/s | peer polls/s |"
                " pexa/limit (>= 0.995) | pexa/20 | pexa ms CPU/poll | limit | peer |"
                " pexa/peer (<= 0.1) |\n");
    // Rows without the peer show a dash in its columns.
    const auto peerFigure = [](const Comparison& c, double value, int decimals = 3) {
        if (c.peer.polls == 0)
            return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return std::string(text);
    };
    for (const auto& c : comparisons) {
        std::printf("| %u | %s | %.2f | %.2f | %s | %.3f | %.3f | %.3f | %.3f | %s | %s |\n",
                    usableCores(), c.label.c_str(), c.pexa.pollsPerSecond(),
                    c.limit.pollsPerSecond(), peerFigure(c, c.peer.pollsPerSecond(), 2).c_str(),
                    c.pexa.pollsPerSecond() / c.limit.pollsPerSecond(),
                    c.pexa.pollsPerSecond() / kPollCeiling, ms(c.pexa.cpuPerPoll()),
                    ms(c.limit.cpuPerPoll()), peerFigure(c, ms(c.peer.cpuPerPoll())).c_str(),
                    peerFigure(c, c.pexa.cpuPerPoll() / c.peer.cpuPerPoll()).c_str());
    }
    std::fflush(stdout);
}

// pexa against the limit plus the floor (the window drawing the same results
// with no I/O), per delivery rhythm and load: in each round the floor, then
// pexa and the limit on each rhythm, so that a slow spell of the machine
// weighs on all of them alike. Each figure is the median over the rounds;
// each ratio the median of the rounds' ratios.
void floorRows(const Program& pexa, const std::vector<Mode>& modes, const Options& options)
{
    const Program limit{"limit", options.limit, {}};
    const Program floorWindow{"floor", PEXA_BENCH_FLOOR, {}};
    std::printf("pexa against limit + floor on %u cores, %d interleaved rounds of %.0f s each"
                " (window on Xvfb %s):\n",
                usableCores(), options.rounds, options.roundSeconds, std::getenv("DISPLAY"));
    struct Row
    {
        std::string label;
        std::vector<double> pexaCpu, limitCpu, floorCpu, pexaRate, limitRate, cpuRatio, rateRatio;
    };
    std::vector<Row> rows;
    for (const char* load : {"idle", "all cores busy"}) {
        std::optional<CpuLoad> busy;
        if (std::string(load) != "idle")
            busy.emplace();
        const std::size_t first = rows.size();
        for (const auto& mode : modes)
            rows.push_back({std::string(mode.name) + ", " + load, {}, {}, {}, {}, {}, {}, {}});
        for (int round = 1; round <= options.rounds; ++round) {
            const std::string stem = "-" + std::string(load) + "-" + std::to_string(round);
            const ProgramRun floorRun = measureTicking(
                floorWindow, options.directory / ("floor" + stem + ".ticks"),
                options.directory / ("floor" + stem + ".stderr"), options.roundSeconds);
            std::printf("  round %d, %s: floor %.3f ms a tick (%.2f ticks/s)\n", round, load,
                        ms(floorRun.cpuPerPoll()), floorRun.pollsPerSecond());
            for (std::size_t m = 0; m < modes.size(); ++m) {
                const Mode& mode = modes[m];
                std::vector<ProgramRun> runs;
                for (const Program* program : {&pexa, &limit}) {
                    const std::string name = program->name + "-" + mode.name + stem;
                    runs.push_back(measureProgram(
                        *program, mode.simOptions, options.directory / (name + ".log"),
                        options.directory / (name + ".stderr"), options.roundSeconds));
                }
                Row& row = rows[first + m];
                row.pexaCpu.push_back(runs[0].cpuPerPoll());
                row.limitCpu.push_back(runs[1].cpuPerPoll());
                row.floorCpu.push_back(floorRun.cpuPerPoll());
                row.pexaRate.push_back(runs[0].pollsPerSecond());
                row.limitRate.push_back(runs[1].pollsPerSecond());
                row.cpuRatio.push_back(runs[0].cpuPerPoll() /
                                       (runs[1].cpuPerPoll() + floorRun.cpuPerPoll()));
                row.rateRatio.push_back(runs[0].pollsPerSecond() / runs[1].pollsPerSecond());
                std::printf("    %-22s pexa %.3f ms, %.2f polls/s; limit %.3f ms, %.2f polls/s;"
                            " pexa/(limit+floor) %.3f\n",
                            mode.name, ms(runs[0].cpuPerPoll()), runs[0].pollsPerSecond(),
                            ms(runs[1].cpuPerPoll()), runs[1].pollsPerSecond(),
                            row.cpuRatio.back());
                std::fflush(stdout);
            }
        }
    }
    const auto median = [](const std::vector<double>& values) { return percentile(values, 0.5); };
    std::printf("| cores | delivery, load | pexa ms CPU/poll | limit | floor |"
                " pexa/(limit+floor) (<= 1.0) | pexa polls/s | limit polls/s |"
                " pexa/limit (>= 0.995) |\n");
    for (const Row& row : rows)
        std::printf("| %u | %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.3f |\n", usableCores(),
                    row.label.c_str(), ms(median(row.pexaCpu)), ms(median(row.limitCpu)),
                    ms(median(row.floorCpu)), median(row.cpuRatio), median(row.pexaRate),
                    median(row.limitRate), median(row.rateRatio));
    std::fflush(stdout);
}

// The spread of a figure over the pane rows' windows.
std::string spread(const std::vector<double>& values, double scale, int decimals)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals,
                  percentile(values, 0.0) * scale, decimals, percentile(values, 0.5) * scale,
                  decimals, percentile(values, 1.0) * scale);
    return text;
}

// The instructions a poll and its repaint take, pane shown and hidden: each
// window under callgrind in turn, counted over a stretch of its polling.
void paneInstructions(const std::vector<Program>& windows, const Mode& mode, const Options& options)
{
    constexpr double kCallgrindSettle = 10;
    std::printf("under callgrind, each alone, instructions over %.0f s of polling from %.0f s after"
                " its first poll (every thread):\n",
                options.paneCallgrindSeconds, kCallgrindSettle);
    std::vector<InstructionRun> runs;
    for (const Program& window : windows) {
        const std::string stem = "pane-callgrind-" + window.name + "-" + mode.name;
        const fs::path out = options.directory / (stem + ".out");
        Program underValgrind{window.name,
                              "/usr/bin/valgrind",
                              {"--tool=callgrind", "--instr-atstart=no",
                               "--callgrind-out-file=" + out.string(), window.executable}};
        underValgrind.arguments.insert(underValgrind.arguments.end(), window.arguments.begin(),
                                       window.arguments.end());
        runs.push_back(measureInstructions(underValgrind, mode.simOptions,
                                           options.directory / (stem + ".log"),
                                           options.directory / (stem + ".stderr"), out,
                                           kCallgrindSettle, options.paneCallgrindSeconds));
        std::printf("  %-6s %zu polls (%.2f polls/s under valgrind), %.0f instructions a poll\n",
                    window.name.c_str(), runs.back().polls,
                    static_cast<double>(runs.back().polls) / options.paneCallgrindSeconds,
                    runs.back().perPoll());
        std::fflush(stdout);
    }
    if (runs.size() == 2 && runs[1].perPoll() > 0)
        std::printf("pane's cost in instructions a poll: %+.1f %%\n",
                    (runs[0].perPoll() / runs[1].perPoll() - 1) * 100);
    std::fflush(stdout);
}

// The window with its history pane shown against hidden, both polling at
// once so that the machine's load falls on both alike.
void paneRows(const Mode& mode, const Options& options)
{
    const std::vector<Program> windows{{"shown", options.window, {}},
                                       {"hidden", options.window, {"--hide-history"}}};
    std::printf("history pane shown against hidden on %u cores, %s, both at once over %.0f s"
                " in %.0f s windows (window on Xvfb %s):\n",
                usableCores(), mode.name, options.paneSeconds, kPaneWindow, std::getenv("DISPLAY"));
    std::fflush(stdout);
    const auto runs =
        measureTogether(windows, mode.simOptions, options.directory,
                        std::string("pane-") + mode.name, options.paneSeconds, kPaneWindow);
    struct Totals
    {
        std::vector<double> rates, cpu;
        ProgramRun whole;
    };
    std::vector<Totals> totals(windows.size());
    for (std::size_t p = 0; p < windows.size(); ++p) {
        for (const ProgramRun& run : runs[p]) {
            totals[p].rates.push_back(run.pollsPerSecond());
            totals[p].cpu.push_back(run.cpuPerPoll());
            totals[p].whole.seconds += run.seconds;
            totals[p].whole.polls += run.polls;
            totals[p].whole.cpuSeconds += run.cpuSeconds;
        }
    }
    // Each window's excess of the one over the other, taken over the same
    // stretch.
    std::vector<double> excess;
    for (std::size_t w = 0; w < runs[0].size() && w < runs[1].size(); ++w)
        excess.push_back(runs[0][w].cpuPerPoll() / runs[1][w].cpuPerPoll() - 1);
    // Each window's figures, for the trend over the stretch.
    const fs::path windowsFile =
        options.directory / (std::string("pane-") + mode.name + "-windows.txt");
    if (std::FILE* out = std::fopen(windowsFile.c_str(), "w")) {
        std::fprintf(out,
                     "# window start s, then for each of shown and hidden: polls/s, ms CPU/poll\n");
        for (std::size_t w = 0; w < runs[0].size() && w < runs[1].size(); ++w)
            std::fprintf(out, "%.0f %.3f %.4f %.3f %.4f\n", static_cast<double>(w) * kPaneWindow,
                         runs[0][w].pollsPerSecond(), ms(runs[0][w].cpuPerPoll()),
                         runs[1][w].pollsPerSecond(), ms(runs[1][w].cpuPerPoll()));
        std::fclose(out);
    }
    std::printf("| cores | pane | windows | polls | polls/s, whole stretch | polls/s a window,"
                " min / median / max | ms CPU/poll, whole stretch | ms CPU/poll a window, min / "
                "median / max |\n");
    for (std::size_t p = 0; p < windows.size(); ++p) {
        const Totals& t = totals[p];
        std::printf("| %u | %s | %zu | %zu | %.3f | %s | %.3f | %s |\n", usableCores(),
                    windows[p].name.c_str(), runs[p].size(), t.whole.polls,
                    static_cast<double>(t.whole.polls) / t.whole.seconds,
                    spread(t.rates, 1, 2).c_str(), ms(t.whole.cpuPerPoll()),
                    spread(t.cpu, 1000, 3).c_str());
    }
    std::printf("pane's cost on %u cores: %+.1f %% CPU a poll over the whole stretch (goal at most"
                " +25 %%); a window's, min / median / max %s %%\n",
                usableCores(),
                (totals[0].whole.cpuPerPoll() / totals[1].whole.cpuPerPoll() - 1) * 100,
                spread(excess, 100, 1).c_str());
    std::fflush(stdout);
    if (options.paneCallgrindSeconds > 0)
        paneInstructions(windows, mode, options);
}

void printGrowth(const ResidentRun::Growth& growth, double seconds)
{
    const auto kib = [](std::size_t bytes) { return static_cast<double>(bytes) / 1024; };
    std::printf("resident set: %.0f KiB -> %.0f KiB, %+.0f KiB over %.0f s (goal < 1024),"
                " peak %.0f KiB\n",
                kib(growth.startBytes), kib(growth.endBytes),
                kib(growth.endBytes) - kib(growth.startBytes), seconds, kib(growth.peakBytes));
}

} // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    try {
        const Options options = parse(argc, argv);
        const fs::path& directory = options.directory;
        fs::create_directories(directory);
        std::printf("poll_rate: wire logs and pexa's diagnostics in %s\n", directory.c_str());
        const std::vector<Mode> modes = {
            {"paced-57600", {"--pace-baud", "57600"}, kPollWireSeconds},
            {"unpaced", {}, 0.0},
            {"adapter-latency-16",
             {"--pace-baud", "57600", "--adapter-latency", "16"},
             kPollWireSeconds,
             false},
            {"adapter-latency-1",
             {"--pace-baud", "57600", "--adapter-latency", "1"},
             kPollWireSeconds,
             false}};
        // The window in this process polls the first two only.
        const std::vector<Mode> inProcessModes(modes.begin(), modes.begin() + 2);
        const Program pexa{"pexa", options.window, {}};
        // The window is shown on it for all that runs in processes of their own.
        const VirtualDisplay display;
        // The long resident-set run polls alongside everything else.
        constexpr double kRssSettle = 10;
        std::optional<ResidentRun> resident;
        if (options.paneOnly) {
            paneRows(modes[0], options);
            return 0;
        }
        if (options.rssSeconds > 0 && !options.floorOnly) {
            std::printf("resident set: pexa paced at 57600 for %.0f s after %.0f s of polling,"
                        " in the background from now\n",
                        options.rssSeconds, kRssSettle);
            resident.emplace(pexa, modes[0].simOptions, directory, kRssSettle, options.rssSeconds);
        }
        if (!options.sideBySideOnly && !options.residentOnly && !options.floorOnly) {
            std::vector<std::string> summaries;
            for (const auto& mode : inProcessModes) {
                std::fflush(stdout);
                summaries.push_back(measure(app, mode, directory));
            }
            for (const auto& line : summaries)
                std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        if (!options.residentOnly && !options.floorOnly)
            sideBySide(pexa, modes, options);
        if (!options.residentOnly) {
            // Every rhythm paced at the line's speed: byte by byte, and in
            // the adapter's packets.
            const std::vector<Mode> paced{modes[0], modes[2], modes[3]};
            floorRows(pexa, paced, options);
        }
        if (resident)
            printGrowth(resident->finish(), options.rssSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "poll_rate: %s\n", e.what());
        return 1;
    }
    return 0;
}
