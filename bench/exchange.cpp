// SPDX-License-Identifier: MIT
// Back-to-back register exchanges against an unpaced pexa-sim: pexa's own
// readRegister() (one write, one poll and one read per exchange), then the
// same loop in Python with pyserial against the same simulator. Wall time and
// the host process's own CPU time (getrusage, the simulator's not counted)
// per exchange; both loops leave out their set-up and a warm-up.

#include "pexa-sim/ChildProcess.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "support/Figures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace pexa::bench;
using pexa::sim::ChildProcess;
using pexa::sim::Simulator;

namespace {

constexpr int kWarmUp = 1000;
constexpr int kDefaultCount = 20000;
constexpr std::uint8_t kRegister = pexa::protocol::kX5;

// The times are averages in microseconds for one exchange; failures is the total over the whole
// loop.
struct PerExchange
{
    double wallMicros = 0;
    double userMicros = 0;
    double systemMicros = 0;
    long failures = 0;
    double cpuMicros() const { return userMicros + systemMicros; }
};

PerExchange pexaLoop(const std::string& path, int count)
{
    pexa::SerialPort port(path, path, "pexa-sim");
    if (const auto opened = port.open(); !opened.succeeded())
        throw std::runtime_error("cannot open " + path + ": " + opened.error().message());
    // The speed is committed only if setSpeed() accepted it; either step failing ends the
    // benchmark.
    if (!port.setSpeed(57600).succeeded() || !port.commitSettings().succeeded())
        throw std::runtime_error("cannot set 57600 baud on " + path);
    // Replies are ignored here, so a failed warm-up exchange does not show in failures.
    for (int i = 0; i < kWarmUp; ++i)
        pexa::readRegister(port, kRegister);

    PerExchange result;
    // The wall clock is read first here and last at the end, so its interval encloses the CPU one.
    const auto wallStart = std::chrono::steady_clock::now();
    const CpuTime cpuStart = cpuTime();
    for (int i = 0; i < count; ++i) {
        // An exchange without a value stays in the averages, because the totals are divided by
        // count whatever failed.
        if (!pexa::readRegister(port, kRegister).value)
            ++result.failures;
    }
    const CpuTime cpuEnd = cpuTime();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    // For example, 2 s of wall time over 20000 exchanges gives 100 us each.
    result.wallMicros = wall.count() / count * 1e6;
    result.userMicros = (cpuEnd.user - cpuStart.user) / count * 1e6;
    result.systemMicros = (cpuEnd.system - cpuStart.system) / count * 1e6;
    return result;
}

// The script prints "wall_us W user_us U system_us S failures F".
PerExchange pyserialLoop(const std::string& path, int count)
{
    // The script is given the path, count and warm-up but no register, so a change to kRegister
    // does not reach it.
    ChildProcess python(PEXA_BENCH_PYTHON, {PEXA_BENCH_PYSERIAL_SCRIPT, path, std::to_string(count),
                                            std::to_string(kWarmUp)});
    std::istringstream report(python.readAll());
    // Checked before parsing, so a script that failed is reported as such and not as one with
    // missing figures.
    if (python.wait() != 0)
        throw std::runtime_error("the pyserial loop failed (is python3-serial installed?)");
    PerExchange result;
    std::string wall, user, system, failures;
    // The labels are read and dropped without being compared, so the order of the fields alone
    // decides where each number goes. A missing or malformed number fails the stream, and the
    // remaining reads then do nothing, so one check afterwards covers them.
    report >> wall >> result.wallMicros >> user >> result.userMicros >> system >>
        result.systemMicros >> failures >> result.failures;
    if (!report)
        throw std::runtime_error("the pyserial loop gave no figures");
    return result;
}

void print(const char* name, const PerExchange& result)
{
    std::printf("  %-10s wall %7.2f us, CPU %7.2f us (user %.2f, system %.2f) an exchange,"
                " %ld without reply\n",
                name, result.wallMicros, result.cpuMicros(), result.userMicros, result.systemMicros,
                result.failures);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // atoi() gives 0 for text that is not a number, which the next check turns into the usage
        // message. That check also keeps zero out of the divisions by count.
        const int count = argc > 1 ? std::atoi(argv[1]) : kDefaultCount;
        if (count <= 0)
            throw std::runtime_error("usage: exchange [COUNT]");
        Simulator simulator({});
        const auto pexa = pexaLoop(simulator.path(), count);
        const auto pyserial = pyserialLoop(simulator.path(), count);
        simulator.stop();

        std::printf("exchange: %d reads of register %d against an unpaced pexa-sim\n", count,
                    kRegister);
        print("pexa", pexa);
        print("pyserial", pyserial);
        // The ratio is pyserial's CPU over pexa's, so above 1 pexa is the cheaper: 120 us against
        // 8 us prints 15.0x.
        std::printf(
            "exchange: pexa %.2f us CPU (wall %.2f us), pyserial %.2f us CPU (wall %.2f us),"
            " CPU ratio %.1fx\n",
            pexa.cpuMicros(), pexa.wallMicros, pyserial.cpuMicros(), pyserial.wallMicros,
            pyserial.cpuMicros() / pexa.cpuMicros());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exchange: %s\n", e.what());
        return 1;
    }
    return 0;
}
