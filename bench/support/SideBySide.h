// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pexa::bench {

// An X server of the benchmark's own (Xvfb), for the programs that show a
// window; its display is set in DISPLAY for the programs started after it.
class VirtualDisplay
{
public:
    VirtualDisplay();
    const std::string& name() const { return m_name; }

private:
    sim::ChildProcess m_server;
    std::string m_name;
};

// The cores this process may run on (its affinity), which taskset limits.
unsigned usableCores();

// Every core busy: one stress-ng busy loop per usable core at the same
// priority as everything else, for as long as the object lives.
class CpuLoad
{
public:
    CpuLoad();
    ~CpuLoad();
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    sim::ChildProcess m_stress;
};

// A polling program measured from outside: started on a fresh pexa-sim's
// line, left to poll, then measured over a stretch of its steady polling.
struct ProgramRun
{
    double seconds = 0;    // the stretch measured
    std::size_t polls = 0; // polls the simulator took up in it
    double cpuSeconds = 0; // the whole process, all threads, user + system
    // From the first poll of the stretch to its last, so that the rate does
    // not depend on where the stretch cuts the 50 ms schedule.
    double pollSpan = 0;
    double pollsPerSecond() const
    {
        return pollSpan > 0 ? static_cast<double>(polls - 1) / pollSpan : 0;
    }
    double cpuPerPoll() const { return polls ? cpuSeconds / static_cast<double>(polls) : 0; }
};

struct Program
{
    std::string name;
    std::string executable;
    std::vector<std::string> arguments; // the device path is added last
};

// Runs program against pexa-sim with simOptions, its wire log in log and its
// standard error in errors: waits for its first poll, lets it settle for a
// second, then measures for the given seconds.
ProgramRun measureProgram(const Program& program, const std::vector<std::string>& simOptions,
                          const std::filesystem::path& log, const std::filesystem::path& errors,
                          double seconds);

// Several programs polling at once, each on a fresh pexa-sim of its own with
// simOptions, so that the machine's load of the moment falls on them alike:
// once each has polled and a second has passed, seconds of their polling cut
// into windows of windowSeconds, each measured as measureProgram measures
// its stretch. Gives each program's windows in order; the wire logs and the
// standard error go to directory, named by stem and the program's name.
std::vector<std::vector<ProgramRun>> measureTogether(const std::vector<Program>& programs,
                                                     const std::vector<std::string>& simOptions,
                                                     const std::filesystem::path& directory,
                                                     const std::string& stem, double seconds,
                                                     double windowSeconds);

// The instructions of a polling program that runs under valgrind's
// callgrind with its instrumentation off at start (program's executable is
// valgrind): once it has polled and settle seconds have passed, its
// instrumentation is turned on from outside for the given seconds, and the
// totals it writes when it ends are the instructions of that stretch, every
// thread's. The polls are those the simulator took up in the stretch.
struct InstructionRun
{
    std::size_t polls = 0;
    double instructions = 0;
    double perPoll() const { return polls ? instructions / static_cast<double>(polls) : 0; }
};
InstructionRun
measureInstructions(const Program& program, const std::vector<std::string>& simOptions,
                    const std::filesystem::path& log, const std::filesystem::path& errors,
                    const std::filesystem::path& callgrindOut, double settle, double seconds);

// Runs a program that polls nothing and is given, in place of a device
// path, the file it writes the time of each of its ticks to when it ends:
// waits for its first tick, lets it settle for a second, then measures for
// the given seconds. The ticks of the stretch count as its polls.
ProgramRun measureTicking(const Program& program, const std::filesystem::path& ticks,
                          const std::filesystem::path& errors, double seconds);

// The resident set of a program polling a paced line, from a start point
// settle seconds after its first poll to the given seconds after that. It
// polls in the background from construction while other measurements run.
class ResidentRun
{
public:
    ResidentRun(const Program& program, const std::vector<std::string>& simOptions,
                const std::filesystem::path& directory, double settleSeconds, double seconds);
    ~ResidentRun();
    ResidentRun(const ResidentRun&) = delete;
    ResidentRun& operator=(const ResidentRun&) = delete;

    struct Growth
    {
        std::size_t startBytes = 0;
        std::size_t endBytes = 0;
        std::size_t peakBytes = 0;
    };
    // Waits for the end of the run and gives its figures.
    Growth finish();

private:
    sim::Simulator m_simulator;
    sim::ChildProcess m_child;
    double m_endAt = 0;
    std::size_t m_startBytes = 0;
    // Takes the start figure at its time, whatever runs meanwhile.
    std::thread m_startSample;
};

} // namespace pexa::bench
