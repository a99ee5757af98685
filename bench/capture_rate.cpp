// SPDX-License-Identifier: MIT
// pexa-capture against the limit: each in a process of its own on a fresh
// pexa-sim paced at 57600 baud, measured from outside as poll_rate measures
// its side-by-side rows (polls from the simulator's log, CPU from the
// process's CPU clock, all threads, user + system), on an idle machine and
// with every usable core busy. pexa-capture writes its JSON Lines to a file,
// as a rig runs it. In each round the programs run at the same time, each on
// a simulator of its own, so that the load of the moment falls on all of
// them alike: on a shared machine it moves a program's figure by up to 2 x
// from one minute to the next, far more than it moves the ratio of two
// programs measured together. Each figure is the median over the rounds, and
// each ratio the median of the rounds' own ratios.
//
//   capture_rate [--seconds S] [--rounds R] [--capture PEXA_CAPTURE]...
//                [--limit POLL_LIMIT] [DIR]
//
// S (10) is the stretch each program is measured over, R (7) the rounds for
// each load. Each --capture adds a build's pexa-capture to measure beside
// the others (the first replaces this build's), e.g. the code before a
// change. DIR receives the wire logs, the JSON Lines and standard errors.

#include "support/Figures.h"
#include "support/SideBySide.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pexa::bench;

namespace {

const std::vector<std::string> kPaced{"--pace-baud", "57600"};

struct Options
{
    double seconds = 10;
    int rounds = 7;
    std::vector<std::string> captures;
    std::string limit = PEXA_BENCH_LIMIT;
    fs::path directory = fs::temp_directory_path() / "pexa-bench-capture";
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc)
            options.seconds = std::stod(argv[++i]);
        else if (argument == "--rounds" && i + 1 < argc)
            options.rounds = std::stoi(argv[++i]);
        else if (argument == "--capture" && i + 1 < argc)
            options.captures.emplace_back(argv[++i]);
        else if (argument == "--limit" && i + 1 < argc)
            options.limit = argv[++i];
        else
            options.directory = argument;
    }
    if (options.captures.empty())
        options.captures.emplace_back(PEXA_BENCH_CAPTURE);
    return options;
}

// One program's rounds under one load.
struct Measured
{
    std::string name;
    std::vector<double> cpuPerPoll;
    std::vector<double> pollsPerSecond;
};

double ms(double seconds)
{
    return seconds * 1000;
}

std::vector<Program> programsFor(const Options& options, const std::string& load)
{
    std::vector<Program> programs{{"limit", options.limit, {}}};
    for (std::size_t i = 0; i < options.captures.size(); ++i) {
        const std::string name = "capture" + (i == 0 ? "" : "-" + std::to_string(i + 1));
        const fs::path lines = options.directory / (name + "-" + load + ".jsonl");
        programs.push_back({name, options.captures[i], {"--quiet", "--output", lines.string()}});
    }
    return programs;
}

std::vector<Measured> measureLoad(const Options& options, const char* load)
{
    const std::vector<Program> programs = programsFor(options, load);
    std::vector<Measured> measured;
    for (const auto& program : programs)
        measured.push_back({program.name, {}, {}});
    for (int round = 1; round <= options.rounds; ++round) {
        std::vector<std::future<ProgramRun>> runs;
        for (const auto& program : programs) {
            const std::string stem = program.name + "-" + load + "-" + std::to_string(round);
            runs.push_back(std::async(std::launch::async, measureProgram, program, kPaced,
                                      options.directory / (stem + ".log"),
                                      options.directory / (stem + ".stderr"), options.seconds));
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const ProgramRun run = runs[i].get();
            measured[i].cpuPerPoll.push_back(run.cpuPerPoll());
            measured[i].pollsPerSecond.push_back(run.pollsPerSecond());
            std::printf("  %-16s round %d  %-10s %6.2f polls/s, CPU %.3f ms a poll\n", load, round,
                        programs[i].name.c_str(), run.pollsPerSecond(), ms(run.cpuPerPoll()));
            std::fflush(stdout);
        }
    }
    return measured;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = parse(argc, argv);
        fs::create_directories(options.directory);
        std::printf("capture_rate: paced at 57600 on %u cores, %d rounds of %.0f s each;"
                    " wire logs and lines in %s\n",
                    usableCores(), options.rounds, options.seconds, options.directory.c_str());
        std::vector<std::pair<const char*, std::vector<Measured>>> loads;
        for (const char* load : {"idle", "all cores busy"}) {
            std::optional<CpuLoad> busy;
            if (std::string(load) != "idle")
                busy.emplace();
            loads.emplace_back(load, measureLoad(options, load));
        }
        std::printf("| load | program | polls/s | ms CPU a poll | against the limit"
                    " (goal <= 1.2) | the rounds' ratios |\n");
        for (const auto& [load, measured] : loads) {
            const std::vector<double>& limitCpu = measured.front().cpuPerPoll;
            for (const auto& program : measured) {
                std::vector<double> ratios;
                for (std::size_t round = 0; round < limitCpu.size(); ++round)
                    ratios.push_back(program.cpuPerPoll[round] / limitCpu[round]);
                std::printf("| %s | %s | %.2f | %.3f | %.2f | %.2f to %.2f |\n", load,
                            program.name.c_str(), percentile(program.pollsPerSecond, 0.5),
                            ms(percentile(program.cpuPerPoll, 0.5)), percentile(ratios, 0.5),
                            percentile(ratios, 0.0), percentile(ratios, 1.0));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "capture_rate: %s\n", e.what());
        return 1;
    }
    return 0;
}
