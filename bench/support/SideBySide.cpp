// SPDX-License-Identifier: MIT
#include "support/SideBySide.h"

#include "platform/Clock.h"
#include "support/Figures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace pexa::bench {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

double now()
{
    return Clock::system().now();
}

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The CPU time of the whole process pid, every thread it has had included.
double processCpuSeconds(pid_t pid)
{
    clockid_t clock{};
    if (const int error = ::clock_getcpuclockid(pid, &clock))
        throw std::system_error(error, std::system_category(), "clock_getcpuclockid");
    timespec t{};
    if (::clock_gettime(clock, &t) != 0)
        throw std::system_error(errno, std::system_category(), "clock_gettime");
    return secondsOf(t);
}

// A field of /proc/PID/status in bytes (e.g. "VmRSS:"), 0 when missing.
std::size_t statusBytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        std::size_t kilobytes = 0;
        if (key == field && status >> kilobytes)
            return kilobytes * 1024;
    }
    return 0;
}

// The program with its standard error sent to a file, as a desktop session
// keeps it; through an exec'ing shell, so the process is the program's.
sim::ChildProcess start(const Program& program, const std::string& devicePath,
                        const fs::path& errors)
{
    std::vector<std::string> arguments{"-c", "f=$1; shift; exec \"$@\" 2>\"$f\"", "sh",
                                       errors.string(), program.executable};
    arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
    arguments.push_back(devicePath);
    return sim::ChildProcess("/bin/sh", arguments);
}

void waitFor(const std::function<bool()>& started, const std::string& what)
{
    const double deadline = now() + 60;
    while (!started()) {
        if (now() > deadline)
            throw std::runtime_error("no " + what + " within 60 s");
        sleepSeconds(0.05);
    }
}

void waitForFirstPoll(const fs::path& log)
{
    waitFor([&] { return !loggedPolls(log).empty(); }, "poll (log " + log.string() + ")");
}

// Measures the child started, from a second after it began, for the given
// seconds: the stretch and the CPU the process spent in it; the polls are
// counted afterwards from the start times seen.
ProgramRun measureStarted(sim::ChildProcess& child, double seconds, double& from)
{
    ProgramRun run;
    sleepSeconds(1.0);
    from = now();
    const double cpuAtStart = processCpuSeconds(child.pid());
    sleepSeconds(seconds);
    run.cpuSeconds = processCpuSeconds(child.pid()) - cpuAtStart;
    run.seconds = now() - from;
    child.terminate();
    return run;
}

// The polls among starts that fall in the run's stretch.
void countPolls(ProgramRun& run, double from, const std::vector<double>& starts)
{
    std::vector<double> inside;
    for (const double start : starts) {
        if (start >= from && start < from + run.seconds)
            inside.push_back(start);
    }
    run.polls = inside.size();
    if (inside.size() > 1)
        run.pollSpan = inside.back() - inside.front();
}

std::vector<std::string> withLog(std::vector<std::string> options, const fs::path& log)
{
    options.insert(options.end(), {"--log", log.string()});
    return options;
}

} // namespace

VirtualDisplay::VirtualDisplay()
    : m_server("/usr/bin/Xvfb",
               {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"})
{
    const auto number = m_server.readLine(20s);
    if (!number || number->empty())
        throw std::runtime_error("Xvfb gave no display number");
    m_name = ":" + *number;
    ::setenv("DISPLAY", m_name.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

unsigned usableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0)
        throw std::system_error(errno, std::system_category(), "sched_getaffinity");
    return static_cast<unsigned>(CPU_COUNT(&cores));
}

CpuLoad::CpuLoad()
    // stress-ng's "--cpu 0" counts the online cores, not the usable ones. The
    // time-out ends the load should this program die without stopping it.
    : m_stress("/usr/bin/stress-ng",
               {"--cpu", std::to_string(usableCores()), "--quiet", "--timeout", "1800"})
{
    sleepSeconds(0.5); // the workers are up
}

CpuLoad::~CpuLoad()
{
    // stress-ng stops its workers on SIGTERM; a kill would leave them running.
    m_stress.terminate();
}

ProgramRun measureProgram(const Program& program, const std::vector<std::string>& simOptions,
                          const fs::path& log, const fs::path& errors, double seconds)
{
    sim::Simulator simulator(withLog(simOptions, log));
    auto child = start(program, simulator.path(), errors);
    waitForFirstPoll(log);
    double from = 0;
    ProgramRun run = measureStarted(child, seconds, from);
    simulator.stop();
    std::vector<double> starts;
    for (const auto& poll : loggedPolls(log))
        starts.push_back(poll.start);
    countPolls(run, from, starts);
    return run;
}

namespace {
// A program polling its own simulator, as measureTogether runs each.
struct Polling
{
    Polling(const Program& program, const std::vector<std::string>& simOptions, fs::path logFile,
            const fs::path& errors)
        : log(std::move(logFile)), simulator(withLog(simOptions, log)),
          child(start(program, simulator.path(), errors))
    {
    }
    fs::path log;
    sim::Simulator simulator;
    sim::ChildProcess child;
};
} // namespace

std::vector<std::vector<ProgramRun>> measureTogether(const std::vector<Program>& programs,
                                                     const std::vector<std::string>& simOptions,
                                                     const fs::path& directory,
                                                     const std::string& stem, double seconds,
                                                     double windowSeconds)
{
    std::vector<std::unique_ptr<Polling>> running;
    for (const auto& program : programs) {
        const std::string name = program.name + "-" + stem;
        running.push_back(std::make_unique<Polling>(
            program, simOptions, directory / (name + ".log"), directory / (name + ".stderr")));
    }
    for (const auto& polling : running)
        waitForFirstPoll(polling->log);
    sleepSeconds(1.0);
    const auto windows =
        static_cast<std::size_t>(std::max(1.0, std::floor(seconds / windowSeconds)));
    // Each window's start, and each program's CPU clock there; the last entry
    // closes the last window.
    std::vector<double> at{now()};
    std::vector<std::vector<double>> cpuAt(running.size());
    for (std::size_t p = 0; p < running.size(); ++p)
        cpuAt[p].push_back(processCpuSeconds(running[p]->child.pid()));
    for (std::size_t w = 1; w <= windows; ++w) {
        sleepSeconds(std::max(0.0, at.front() + static_cast<double>(w) * windowSeconds - now()));
        at.push_back(now());
        for (std::size_t p = 0; p < running.size(); ++p)
            cpuAt[p].push_back(processCpuSeconds(running[p]->child.pid()));
    }
    std::vector<std::vector<ProgramRun>> out(running.size());
    for (std::size_t p = 0; p < running.size(); ++p) {
        running[p]->child.terminate();
        running[p]->simulator.stop();
        std::vector<double> starts;
        for (const auto& poll : loggedPolls(running[p]->log))
            starts.push_back(poll.start);
        for (std::size_t w = 0; w < windows; ++w) {
            ProgramRun run;
            run.seconds = at[w + 1] - at[w];
            run.cpuSeconds = cpuAt[p][w + 1] - cpuAt[p][w];
            countPolls(run, at[w], starts);
            out[p].push_back(run);
        }
    }
    return out;
}

namespace {
// callgrind_control's instrumentation switch of the process pid.
void switchInstrumentation(pid_t pid, bool on)
{
    // Its reports (vgdb's, on standard error) would land among the figures,
    // and its status is 0 even when no callgrind took the command: a switch
    // that did not reach the process shows as no instructions counted.
    sim::ChildProcess control("/bin/sh",
                              {"-c", "exec callgrind_control \"$@\" >/dev/null 2>&1", "sh",
                               std::string("--instr=") + (on ? "on" : "off"), std::to_string(pid)});
    control.wait();
}

// The totals line of a callgrind output file; 0 when it has none.
double callgrindTotals(const fs::path& file)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("totals: "))
            return std::stod(line.substr(8));
    }
    return 0;
}
} // namespace

InstructionRun measureInstructions(const Program& program,
                                   const std::vector<std::string>& simOptions, const fs::path& log,
                                   const fs::path& errors, const fs::path& callgrindOut,
                                   double settle, double seconds)
{
    fs::remove(callgrindOut);
    sim::Simulator simulator(withLog(simOptions, log));
    auto child = start(program, simulator.path(), errors);
    waitForFirstPoll(log);
    sleepSeconds(settle);
    const double from = now();
    switchInstrumentation(child.pid(), true);
    sleepSeconds(seconds);
    switchInstrumentation(child.pid(), false);
    ProgramRun stretch;
    stretch.seconds = now() - from;
    child.terminate();
    simulator.stop();
    std::vector<double> starts;
    for (const auto& poll : loggedPolls(log))
        starts.push_back(poll.start);
    countPolls(stretch, from, starts);
    return {stretch.polls, callgrindTotals(callgrindOut)};
}

ProgramRun measureTicking(const Program& program, const fs::path& ticks, const fs::path& errors,
                          double seconds)
{
    fs::remove(ticks);
    auto child = start(program, ticks.string(), errors);
    waitFor([&] { return fs::exists(ticks); }, "tick (file " + ticks.string() + ")");
    double from = 0;
    ProgramRun run = measureStarted(child, seconds, from);
    std::vector<double> starts;
    std::ifstream file(ticks);
    for (double tick = 0; file >> tick;)
        starts.push_back(tick);
    countPolls(run, from, starts);
    return run;
}

ResidentRun::ResidentRun(const Program& program, const std::vector<std::string>& simOptions,
                         const fs::path& directory, double settleSeconds, double seconds)
    : m_simulator(withLog(simOptions, directory / "rss.log")),
      m_child(start(program, m_simulator.path(), directory / "rss.stderr"))
{
    waitForFirstPoll(directory / "rss.log");
    m_endAt = now() + settleSeconds + seconds;
    m_startSample = std::thread([this, settleSeconds] {
        sleepSeconds(settleSeconds);
        m_startBytes = statusBytes(m_child.pid(), "VmRSS:");
    });
}

ResidentRun::~ResidentRun()
{
    if (m_startSample.joinable())
        m_startSample.join();
    m_child.terminate();
    m_simulator.stop();
}

ResidentRun::Growth ResidentRun::finish()
{
    m_startSample.join();
    Growth growth;
    growth.startBytes = m_startBytes;
    sleepSeconds(std::max(0.0, m_endAt - now()));
    growth.endBytes = statusBytes(m_child.pid(), "VmRSS:");
    growth.peakBytes = statusBytes(m_child.pid(), "VmHWM:");
    return growth;
}

} // namespace pexa::bench
