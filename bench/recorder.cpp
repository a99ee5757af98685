// SPDX-License-Identifier: MIT
// What recording the line costs a poll. The eight exchanges of a poll, as
// Poller makes them (with its boundaries in the log), back to back through
// SerialPort against an unpaced pexa-sim: rounds without a recorder take
// turns with rounds recording into a file (the process's CPU, the writer's
// thread included, a poll). Then the disk made slow: the recording goes to
// a FIFO whose reader never reads, and each poll's length is timed while
// the writer's queue fills and the recording stops.

#include "core/WireRecorder.h"
#include "pexa-sim/ChildProcess.h"
#include "protocol/PollTable.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "support/Figures.h"
#include "wirelog/WireLogFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace pexa;
using Clock = std::chrono::steady_clock;

namespace {
// The log a benchmark cannot go on without: its failure is thrown.
wirelog::WireLogFile createdLog(const fs::path& file)
{
    auto log = wirelog::WireLogFile::create(file, std::chrono::steady_clock::now());
    if (!log.succeeded())
        throw log.error();
    return std::move(log.value());
}

constexpr int kRounds = 15;
constexpr int kPollsPerRound = 400;
constexpr int kSlowDiskPolls = 3000;
// The recorder alone: a poll's events, in batches the writer keeps up with.
constexpr int kEventBatches = 20;
constexpr int kPollsPerBatch = 400;
constexpr auto kBatchPause = std::chrono::milliseconds(250);
// How the host's reads took an unpaced frame: in a few pieces.
constexpr std::size_t kFramePieces = 3;

void poll(SerialPort& port, WireRecorder* recorder, std::uint64_t number)
{
    if (recorder)
        recorder->pollStarted(number);
    (void)requestFrame(port);
    for (const protocol::PollRow& row : protocol::kPollTable)
        (void)readRegister(port, row.reg);
    if (recorder)
        recorder->pollEnded(number);
}

// The process's CPU a poll over count polls, in ms.
double cpuPerPoll(SerialPort& port, WireRecorder* recorder, int count)
{
    const double before = bench::cpuSeconds();
    for (int n = 1; n <= count; ++n)
        poll(port, recorder, static_cast<std::uint64_t>(n));
    return (bench::cpuSeconds() - before) * 1e3 / count;
}

// Each poll's length over count polls, in ms.
std::vector<double> pollLengths(SerialPort& port, WireRecorder* recorder, int count,
                                std::optional<int>& stoppedAt)
{
    std::vector<double> lengths;
    for (int n = 1; n <= count; ++n) {
        const auto start = Clock::now();
        poll(port, recorder, static_cast<std::uint64_t>(n));
        lengths.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (recorder && !stoppedAt && !recorder->log().status().succeeded())
            stoppedAt = n;
    }
    return lengths;
}

// The process's CPU, the writer's thread included, for a poll's events fed
// to a recorder (the boundaries, the poll's requests, the frame in pieces
// and the register bytes), in ms a poll; the file written to the end.
double recorderAlone(const fs::path& file)
{
    const std::vector<std::uint8_t> frame(protocol::kFrameSize, 0x5a);
    const std::span<const std::uint8_t> piece(frame.data(), frame.size() / kFramePieces);
    const std::uint8_t byte = 0x41;
    const double before = bench::cpuSeconds();
    {
        WireRecorder recorder(createdLog(file));
        std::uint64_t number = 0;
        for (int batch = 0; batch < kEventBatches; ++batch) {
            for (int n = 0; n < kPollsPerBatch; ++n) {
                recorder.pollStarted(++number);
                recorder.hostWrote({&byte, 1});
                for (std::size_t p = 0; p < kFramePieces; ++p)
                    recorder.deviceSent(piece);
                for (std::size_t r = 0; r < protocol::kPollTable.size(); ++r) {
                    recorder.hostWrote({&byte, 1});
                    recorder.deviceSent({&byte, 1});
                }
                recorder.pollEnded(number);
            }
            std::this_thread::sleep_for(kBatchPause);
        }
    }
    return (bench::cpuSeconds() - before) * 1e3 / (kEventBatches * kPollsPerBatch);
}

double median(std::vector<double> values)
{
    return bench::percentile(std::move(values), 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const fs::path directory =
            argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "pexa-bench";
        fs::create_directories(directory);
        sim::Simulator simulator({});
        SerialPort port(simulator.path(), simulator.path(), "bench");
        if (const auto opened = port.open(); !opened.succeeded()) {
            std::fprintf(stderr, "recorder: cannot open %s: %s\n", simulator.path().c_str(),
                         opened.error().message().c_str());
            return 1;
        }

        std::vector<double> bare;
        std::vector<double> recorded;
        std::uint64_t logBytes = 0;
        for (int round = 0; round < kRounds; ++round) {
            bare.push_back(cpuPerPoll(port, nullptr, kPollsPerRound));
            {
                WireRecorder recorder(createdLog(directory / "recorder.log"));
                port.observe(&recorder);
                recorder.opened(port.path(), 0, port.settingsAtOpen());
                recorded.push_back(cpuPerPoll(port, &recorder, kPollsPerRound));
                port.observe(nullptr);
            }
            logBytes = fs::file_size(directory / "recorder.log");
        }
        const double without = median(bare);
        const double with = median(recorded);
        std::printf("CPU a poll without a recorder: %.3f ms (median of %d rounds of %d polls)\n",
                    without, kRounds, kPollsPerRound);
        std::printf("CPU a poll recording to a file: %.3f ms\n", with);
        std::printf("the recorder's cost: %.3f ms a poll, %.1f %% of a poll's CPU (goal < 5 %%)\n",
                    with - without, 100.0 * (with - without) / without);
        std::printf("log of the last round: %.0f bytes a poll\n",
                    static_cast<double>(logBytes) / kPollsPerRound);
        const double alone = recorderAlone(directory / "recorder-alone.log");
        std::printf("the recorder alone (a poll's %zu events, writer included): %.4f ms a poll, "
                    "%.1f %% of the bare poll's %.3f ms\n",
                    2 + 2 * protocol::kPollTable.size() + 1 + kFramePieces, alone,
                    100.0 * alone / without, without);

        // The slow disk: a FIFO with a reader that never reads.
        const fs::path fifo = directory / "recorder.fifo";
        fs::remove(fifo);
        if (::mkfifo(fifo.c_str(), S_IRUSR | S_IWUSR) != 0) {
            std::perror("recorder: mkfifo");
            return 1;
        }
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::optional<int> stoppedAt;
        const std::vector<double> unrecorded =
            pollLengths(port, nullptr, kSlowDiskPolls, stoppedAt);
        std::vector<double> lengths;
        std::string reason;
        {
            WireRecorder recorder(createdLog(fifo));
            port.observe(&recorder);
            lengths = pollLengths(port, &recorder, kSlowDiskPolls, stoppedAt);
            reason = recorder.log().status().error();
            port.observe(nullptr);
        } // the writer, stuck in its write, is left to end with the process
        using Named = std::pair<const char*, const std::vector<double>*>;
        for (const auto& [name, polls] : {Named{"without a recorder", &unrecorded},
                                          Named{"recording to a FIFO no one reads", &lengths}})
            std::printf("%s, %d polls: longest poll %.3f ms, median %.3f ms, 99th percentile "
                        "%.3f ms\n",
                        name, kSlowDiskPolls, *std::ranges::max_element(*polls), median(*polls),
                        bench::percentile(*polls, 0.99));
        if (stoppedAt)
            std::printf("the recording stopped at poll %d: %s\n", *stoppedAt, reason.c_str());
        else
            std::printf("the recording did not stop\n");
        ::close(reader);
        fs::remove(fifo);
        std::fflush(stdout);
        // The writer's thread may still block on the FIFO, now without a
        // reader: end without waiting for it.
        std::_Exit(0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "recorder: %s\n", error.what());
        return 1;
    }
}
