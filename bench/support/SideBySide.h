// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/ChildProcess.h"

#include <filesystem>
#include <string>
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

// Every core busy: one stress-ng busy loop per core at the same priority as
// everything else, for as long as the object lives.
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

// The resident set of a program polling a paced line, at a start point and
// after the given seconds from it.
struct ResidentGrowth
{
    std::size_t startBytes = 0;
    std::size_t endBytes = 0;
    std::size_t peakBytes = 0;
};
ResidentGrowth measureResidentGrowth(const Program& program,
                                     const std::vector<std::string>& simOptions,
                                     const std::filesystem::path& errors, double settleSeconds,
                                     double seconds);

} // namespace pexa::bench
