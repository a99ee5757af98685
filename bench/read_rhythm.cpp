// SPDX-License-Identifier: MIT
// What the paced read costs as the bytes' rhythm changes: the eight exchanges
// of a poll (frame request, then registers 2 to 6, 14 and 15, as poll_limit
// makes them) back to back through SerialPort at 57600 baud, against pexa-sim
// paced at 57600 with the reply bytes coming one by one, and held by a
// simulated USB adapter with a latency of 1 ms (packets of about 6 bytes every
// millisecond) and of 16 ms (full packets of 62 every 10.8 ms, a short reply
// 16 ms after its first byte). The rhythms take turns, a round of polls each,
// so that the machine's load falls on all of them alike; each figure is the
// median over the rounds. CPU is this process's (the simulators run in
// processes of their own); wake-ups are its voluntary context switches.
// Beside each rhythm, what a wake-up alone costs after sleeping as long as a
// register's reply then takes to come (a ppoll() that times out): the floor
// under the register exchanges of a poll, which no pacing changes.
//
//   read_rhythm [--rounds R] [--polls P] [--only N]
//
// R (7) rounds of P (40) polls for each rhythm; --only N runs the Nth rhythm
// (1 to 3) alone, e.g. under perf.

#include "pexa-sim/ChildProcess.h"
#include "protocol/PollTable.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "support/Figures.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace pexa::bench;
using pexa::sim::Simulator;

namespace {

constexpr unsigned kBaud = 57600;
constexpr double kByteSeconds = 10.0 / kBaud;

struct Rhythm
{
    const char* name;
    std::vector<std::string> simOptions;
    // From a register request's write to its reply: two byte times, and the
    // adapter's latency.
    double registerWaitSeconds;
};

// One rhythm's line: its simulator and the port open on it, with the
// figures of each round.
struct Line
{
    explicit Line(const Rhythm& r)
        : rhythm(r), simulator(r.simOptions), port(simulator.path(), r.name, "pexa-sim")
    {
        if (const auto opened = port.open(); !opened.succeeded())
            throw std::runtime_error("cannot open " + simulator.path() + ": " +
                                     opened.error().message());
        if (!port.setSpeed(kBaud).succeeded() || !port.commitSettings().succeeded())
            throw std::runtime_error("cannot set 57600 baud on " + simulator.path());
    }

    Rhythm rhythm;
    Simulator simulator;
    pexa::SerialPort port;
    std::vector<double> cpuPerPoll; // seconds
    std::vector<double> frameCpuPerPoll;
    std::vector<double> wakeUpsPerPoll; // voluntary context switches
    std::vector<double> frameWakeUpsPerPoll;
    std::vector<double> wallPerPoll; // seconds
    std::vector<double> wakeUpCost;  // seconds of CPU
    long shortPolls = 0;             // polls that missed a byte
};

double processCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return secondsOf(t);
}

double monotonicSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return secondsOf(t);
}

long voluntarySwitches()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// What a stretch of polls cost, the frame's exchange and the registers'
// apart.
struct Cost
{
    double cpu = 0;
    long wakeUps = 0;

    static Cost now() { return {processCpuSeconds(), voluntarySwitches()}; }
    Cost operator-(const Cost& before) const
    {
        return {cpu - before.cpu, wakeUps - before.wakeUps};
    }
    Cost& operator+=(const Cost& more)
    {
        cpu += more.cpu;
        wakeUps += more.wakeUps;
        return *this;
    }
};

// One poll, adding what the frame and the registers cost; whether every
// reply came whole.
bool poll(pexa::SerialPort& port, Cost& frameCost, Cost& registersCost)
{
    namespace protocol = pexa::protocol;
    const Cost start = Cost::now();
    const auto frame = pexa::requestFrame(port).bytes;
    const Cost afterFrame = Cost::now();
    bool whole = frame && frame->size() == protocol::kFrameSize;
    for (const auto reg : protocol::kPollRegisters)
        whole = pexa::readRegister(port, reg).value.has_value() && whole;
    frameCost += afterFrame - start;
    registersCost += Cost::now() - afterFrame;
    return whole;
}

// The CPU time of a wake-up after sleeping the given seconds, from as many
// sleeps.
double wakeUpCost(double sleepSeconds, int count)
{
    pollfd never{-1, 0, 0};
    timespec sleep{0, static_cast<long>(sleepSeconds * 1e9)};
    const double start = processCpuSeconds();
    for (int i = 0; i < count; ++i)
        ::ppoll(&never, 1, &sleep, nullptr);
    return (processCpuSeconds() - start) / count;
}

void runRound(Line& line, int polls)
{
    Cost frame;
    Cost registers;
    poll(line.port, frame, registers); // the line's first poll after a turn of the others
    frame = {};
    registers = {};
    const double wallStart = monotonicSeconds();
    for (int i = 0; i < polls; ++i) {
        if (!poll(line.port, frame, registers))
            ++line.shortPolls;
    }
    const double n = polls;
    line.wallPerPoll.push_back((monotonicSeconds() - wallStart) / n);
    line.cpuPerPoll.push_back((frame.cpu + registers.cpu) / n);
    line.frameCpuPerPoll.push_back(frame.cpu / n);
    line.wakeUpsPerPoll.push_back(static_cast<double>(frame.wakeUps + registers.wakeUps) / n);
    line.frameWakeUpsPerPoll.push_back(static_cast<double>(frame.wakeUps) / n);
    line.wakeUpCost.push_back(wakeUpCost(line.rhythm.registerWaitSeconds, polls));
}

int positive(const char* text)
{
    const int value = std::stoi(text);
    if (value <= 0)
        throw std::runtime_error("usage: read_rhythm [--rounds R] [--polls P] [--only N]");
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        int rounds = 7;
        int polls = 40;
        int only = 0;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--rounds" && i + 1 < argc)
                rounds = positive(argv[++i]);
            else if (argument == "--polls" && i + 1 < argc)
                polls = positive(argv[++i]);
            else if (argument == "--only" && i + 1 < argc)
                only = positive(argv[++i]);
            else
                throw std::runtime_error("usage: read_rhythm [--rounds R] [--polls P] [--only N]");
        }
        const Rhythm rhythms[] = {
            {"bytes one by one", {"--pace-baud", "57600"}, 2 * kByteSeconds},
            {"packets every 1 ms",
             {"--pace-baud", "57600", "--adapter-latency", "1"},
             2 * kByteSeconds + 0.001},
            {"adapter latency 16 ms",
             {"--pace-baud", "57600", "--adapter-latency", "16"},
             2 * kByteSeconds + 0.016},
        };
        std::vector<std::unique_ptr<Line>> lines;
        for (std::size_t i = 0; i < std::size(rhythms); ++i) {
            if (only == 0 || static_cast<std::size_t>(only) == i + 1)
                lines.push_back(std::make_unique<Line>(rhythms[i]));
        }
        if (lines.empty())
            throw std::runtime_error("--only takes 1 to " + std::to_string(std::size(rhythms)));
        std::printf("read_rhythm: %d rounds of %d polls for each rhythm, in turn\n", rounds, polls);
        for (int round = 0; round < rounds; ++round) {
            for (auto& line : lines)
                runRound(*line, polls);
        }

        // Against the first line run: bytes one by one unless --only.
        const Line& first = *lines.front();
        const double oneByOne = percentile(first.cpuPerPoll, 0.5);
        const double oneByOneFrame = percentile(first.frameCpuPerPoll, 0.5);
        std::printf("| rhythm (pexa-sim --pace-baud 57600 ...) | CPU a poll, ms (median) |"
                    " range over the rounds | against one by one (goal <= 1.1) |"
                    " the frame's, ms | against one by one | the registers', ms |"
                    " wake-ups a poll | of them the frame's | poll, ms | polls short |"
                    " a bare wake-up after a register's wait, us |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        for (const auto& line : lines) {
            const double cpu = percentile(line->cpuPerPoll, 0.5);
            const double frame = percentile(line->frameCpuPerPoll, 0.5);
            std::printf("| %s | %.3f | %.3f to %.3f | %.2f | %.3f | %.2f | %.3f | %.1f | %.1f |"
                        " %.1f | %ld | %.1f |\n",
                        line->rhythm.name, cpu * 1000, percentile(line->cpuPerPoll, 0) * 1000,
                        percentile(line->cpuPerPoll, 1) * 1000, cpu / oneByOne, frame * 1000,
                        frame / oneByOneFrame, (cpu - frame) * 1000,
                        percentile(line->wakeUpsPerPoll, 0.5),
                        percentile(line->frameWakeUpsPerPoll, 0.5),
                        percentile(line->wallPerPoll, 0.5) * 1000, line->shortPolls,
                        percentile(line->wakeUpCost, 0.5) * 1e6);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read_rhythm: %s\n", e.what());
        return 1;
    }
    return 0;
}
