// SPDX-License-Identifier: MIT
// What a recording's size costs its readers. Writes synthetic wire logs of
// the sizes asked for through the wire log's own formatter and file (polls
// as pexa-sim logs them unpaced, 20 a second, with Get's reads now and
// then), and for each, with its pages in the page cache (warm) and dropped
// from it (cold, by posix_fadvise(POSIX_FADV_DONTNEED) on the file):
//   - pexa-sim --replay: the time until it serves (its terminal's path
//     printed), its resident set then, after a few thousand polls played,
//     and at its peak (VmHWM);
//   - the recording reader: the time to its first poll, to the end of the
//     file (every poll decoded and indexed), and what it grew the resident
//     set by.
// Each log is deleted once measured.

#include "core/RecordingHistory.h"
#include "core/RecordingReader.h"
#include "pexa-sim/ChildProcess.h"
#include "pexa-sim/ResidentSize.h"
#include "protocol/PollTable.h"
#include "serial/DeviceExchange.h"
#include "serial/SerialPort.h"
#include "wirelog/WireLogFile.h"
#include "wirelog/WireLogFormat.h"
#include "wirelog/WireLogStream.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pexa;
using namespace std::chrono;
namespace fs = std::filesystem;
using Kind = wirelog::WireLogEvent::Kind;

namespace {

constexpr microseconds kPollPeriod = 50ms;
constexpr std::uint64_t kGetEvery = 100; // polls
constexpr std::size_t kPlayedPolls = 3000;
constexpr double kMegabyte = 1e6;

double secondsSince(steady_clock::time_point start)
{
    return duration<double>(steady_clock::now() - start).count();
}

// A poll as pexa-sim logs it unpaced: each request taken up, then its reply
// in one write a little later.
void appendPoll(std::string& out, std::uint64_t n, microseconds at)
{
    wirelog::WireLogEvent event;
    const auto add = [&](Kind kind, microseconds when, std::vector<std::uint8_t> bytes) {
        event.kind = kind;
        event.time = when;
        event.bytes = std::move(bytes);
        wirelog::appendLine(out, event);
    };
    add(Kind::HostBytes, at, {protocol::kFrameRequest});
    std::vector<std::uint8_t> frame(protocol::kFrameSize);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(n + i);
    add(Kind::DeviceBytes, at + 140us, std::move(frame));
    auto t = at + 5000us;
    for (const auto reg : protocol::kPollRegisters) {
        add(Kind::HostBytes, t, {reg});
        add(Kind::DeviceBytes, t + 45us, {static_cast<std::uint8_t>(n * reg)});
        t += 90us;
    }
    if (n % kGetEvery == kGetEvery - 1) {
        add(Kind::HostBytes, t + 20ms, {protocol::kIdent0});
        add(Kind::DeviceBytes, t + 20ms + 45us, {0x50});
        add(Kind::HostBytes, t + 21ms, {protocol::kIdent1});
        add(Kind::DeviceBytes, t + 21ms + 45us, {0x58});
    }
}

struct Written
{
    std::uint64_t polls = 0;
    std::uint64_t bytes = 0;
    double seconds = 0;
};

// Times start an hour in, as in a log of a long session.
Written writeLog(const fs::path& path, std::uint64_t bytes)
{
    const auto start = steady_clock::now();
    auto created = wirelog::WireLogFile::create(path, steady_clock::time_point(1h));
    if (!created.succeeded()) {
        std::fprintf(stderr, "recording_size: %s\n", created.error().what());
        std::exit(1);
    }
    auto& file = created.value();
    Written written;
    std::string batch;
    while (file.size() < bytes) {
        batch.clear();
        for (int i = 0; i < 1000; ++i, ++written.polls)
            appendPoll(batch, written.polls, 1h + kPollPeriod * written.polls);
        if (const auto appended = file.append(batch); !appended.succeeded()) {
            std::fprintf(stderr, "recording_size: %s\n", appended.error().message().c_str());
            std::exit(1);
        }
    }
    written.bytes = file.size();
    written.seconds = secondsSince(start);
    return written;
}

void dropFromCache(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A field of /proc/PID/status in kB, as bytes.
double statusMegabytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":"))
            return std::strtod(line.c_str() + field.size() + 1, nullptr) * 1000 / kMegabyte;
    }
    return 0;
}

struct ReplayFigures
{
    double ready = 0;
    double rssReady = 0;
    double rssPlayed = 0;
    double peak = 0;
    std::size_t played = 0;
};

ReplayFigures measureReplay(const std::string& simulator, const fs::path& log)
{
    ReplayFigures figures;
    const auto start = steady_clock::now();
    sim::ChildProcess replay(simulator, {"--replay", log.string()});
    const auto path = replay.readLine(60s);
    figures.ready = secondsSince(start);
    if (!path) {
        std::fprintf(stderr, "recording_size: %s gave no terminal\n", simulator.c_str());
        return figures;
    }
    figures.rssReady = statusMegabytes(replay.pid(), "VmRSS");
    SerialPort port(*path, *path, "bench");
    if (port.open().succeeded() && port.setSpeed(57600).succeeded() &&
        port.commitSettings().succeeded()) {
        for (; figures.played < kPlayedPolls; ++figures.played) {
            if (requestFrame(port).ending != IoEnding::Complete)
                break;
            for (const auto reg : protocol::kPollRegisters)
                (void)readRegister(port, reg);
            // As recorded, so that every request meets its own reply.
            if (figures.played % kGetEvery == kGetEvery - 1) {
                (void)readRegister(port, protocol::kIdent0);
                (void)readRegister(port, protocol::kIdent1);
            }
        }
    }
    figures.rssPlayed = statusMegabytes(replay.pid(), "VmRSS");
    figures.peak = statusMegabytes(replay.pid(), "VmHWM");
    replay.terminate();
    return figures;
}

struct ReaderFigures
{
    double firstPoll = 0;
    double whole = 0;
    double grown = 0;
    std::uint64_t polls = 0;
    std::uint64_t pieces = 0;
    std::size_t indexEntries = 0;
};

ReaderFigures measureReader(const fs::path& log)
{
    ReaderFigures figures;
    const auto before = static_cast<double>(sim::residentBytes());
    const auto start = steady_clock::now();
    RecordingReader reader(wirelog::WireLogStream::open(log), system_clock::now());
    while (auto piece = reader.next()) {
        if (figures.polls == 0 && std::holds_alternative<HeldPoll>(piece->what))
            figures.firstPoll = secondsSince(start);
        ++figures.pieces;
        figures.polls = reader.pollsRead();
    }
    figures.whole = secondsSince(start);
    figures.grown = (static_cast<double>(sim::residentBytes()) - before) / kMegabyte;
    figures.indexEntries = reader.index().size();
    return figures;
}

constexpr std::uint64_t kFirstScreenPolls = 1200; // a minute
constexpr std::uint64_t kScreenColumns = 1200;

// Run in a process of its own, so that its resident set is its own: one
// line of figures on standard output.
int openAsHistory(const fs::path& log)
{
    const auto start = steady_clock::now();
    RecordingHistory history(log, system_clock::now());
    while (history.endPoll() < kFirstScreenPolls &&
           history.progress().state == RecordingHistory::State::Indexing)
        std::this_thread::sleep_for(1ms);
    if (history.endPoll() > 0)
        (void)history.poll(std::min(history.endPoll(), kFirstScreenPolls) - 1);
    const double first = secondsSince(start);
    const double rssFirst = statusMegabytes(::getpid(), "VmRSS");
    history.waitUntilRead();
    const double whole = secondsSince(start);
    const double rssWhole = statusMegabytes(::getpid(), "VmRSS");
    const auto screenStart = steady_clock::now();
    const std::uint64_t end = history.endPoll();
    std::int64_t seen = 0;
    for (std::uint64_t column = 0; column < kScreenColumns; ++column) {
        const std::uint64_t from = end * column / kScreenColumns;
        const std::uint64_t to = end * (column + 1) / kScreenColumns;
        if (const auto range = history.range(protocol::DeviceValue::X5, from, to))
            seen += range->max;
        if (from < end)
            seen += history.poll(from).startedUs;
    }
    const double screen = secondsSince(screenStart);
    const auto progress = history.progress();
    std::printf("%.3f %.1f %.2f %.1f %.1f %.1f %.1f %llu %s %lld\n", first, rssFirst, whole,
                rssWhole, screen * 1000, statusMegabytes(::getpid(), "VmRSS"),
                statusMegabytes(::getpid(), "VmHWM"), static_cast<unsigned long long>(end),
                progress.state == RecordingHistory::State::Done ? "done" : "not-done",
                static_cast<long long>(seen));
    return 0;
}

void measureHistory(const fs::path& log, const char* size, const char* cache)
{
    sim::ChildProcess child(fs::read_symlink("/proc/self/exe").string(),
                            {"--open-as-history", log.string()});
    const auto line = child.readLine(600s).value_or("");
    (void)child.wait(60s);
    double first = 0;
    double rssFirst = 0;
    double whole = 0;
    double rssWhole = 0;
    double screenMs = 0;
    double rssScreen = 0;
    double peak = 0;
    unsigned long long polls = 0;
    char state[16] = {};
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %llu %15s", &first, &rssFirst,
                    &whole, &rssWhole, &screenMs, &rssScreen, &peak, &polls, state) != 9) {
        std::printf("%-8s %-5s %-10s gave no figures: %s\n", size, cache, "history", line.c_str());
        return;
    }
    std::printf("%-8s %-5s %-10s first screen %.3f s at %.1f MB RSS; indexed in %.2f s at %.1f MB;"
                " a whole-file screen %.1f ms, then %.1f MB, peak %.1f MB (%llu polls, %s)\n",
                size, cache, "history", first, rssFirst, whole, rssWhole, screenMs, rssScreen, peak,
                polls, state);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--open-as-history")
        return openAsHistory(argv[2]);
    std::vector<std::uint64_t> sizes{60, 600, 1500}; // MB
    fs::path folder = fs::temp_directory_path();
    std::vector<std::string> simulators{sim::simulatorExecutable()};
    std::uint64_t oldSimulatorMostMegabytes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                sizes.push_back(std::strtoull(p, &end, 10));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (arg == "--sim" && i + 2 < argc) {
            // Another build's pexa-sim, e.g. the code before a change, on
            // the logs up to a size only (it may hold the whole log).
            simulators.emplace_back(argv[++i]);
            oldSimulatorMostMegabytes = std::strtoull(argv[++i], nullptr, 10);
        } else if (!arg.starts_with("--")) {
            folder = arg;
        } else {
            std::fprintf(stderr, "usage: recording_size [--sizes MB,MB...] [--sim PEXA_SIM "
                                 "MOST_MB] [DIR]\n");
            return 2;
        }
    }

    std::printf("%-8s %-5s %-10s %10s %10s %10s %10s  %10s %10s %10s %9s\n", "log", "cache",
                "reader", "ready s", "RSS MB", "played MB", "peak MB", "1st poll s", "whole s",
                "grown MB", "MB/s");
    for (const auto megabytes : sizes) {
        const auto log = folder / ("pexa-recording-" + std::to_string(megabytes) + "MB.log");
        const auto written = writeLog(log, megabytes * 1'000'000);
        std::printf("# %s: %.0f MB, %llu polls (%.1f h at 20 a second), written in %.2f s\n",
                    log.c_str(), static_cast<double>(written.bytes) / kMegabyte,
                    static_cast<unsigned long long>(written.polls),
                    static_cast<double>(written.polls) / 20 / 3600, written.seconds);
        for (const bool cold : {false, true}) {
            const char* cache = cold ? "cold" : "warm";
            for (std::size_t s = 0; s < simulators.size(); ++s) {
                if (s > 0 && megabytes > oldSimulatorMostMegabytes)
                    continue;
                if (cold)
                    dropFromCache(log);
                const auto replay = measureReplay(simulators[s], log);
                std::printf("%-8s %-5s %-10s %10.3f %10.1f %10.1f %10.1f  (%zu polls played)\n",
                            (std::to_string(megabytes) + "MB").c_str(), cache,
                            s == 0 ? "pexa-sim" : "other-sim", replay.ready, replay.rssReady,
                            replay.rssPlayed, replay.peak, replay.played);
                std::fflush(stdout);
            }
            if (cold)
                dropFromCache(log);
            const auto reader = measureReader(log);
            std::printf("%-8s %-5s %-10s %10s %10s %10s %10s  %10.4f %10.2f %10.1f %9.0f"
                        "  (%llu polls, %llu pieces, %zu index entries)\n",
                        (std::to_string(megabytes) + "MB").c_str(), cache, "recording", "", "", "",
                        "", reader.firstPoll, reader.whole, reader.grown,
                        static_cast<double>(written.bytes) / kMegabyte / reader.whole,
                        static_cast<unsigned long long>(reader.polls),
                        static_cast<unsigned long long>(reader.pieces), reader.indexEntries);
            std::fflush(stdout);
            if (cold)
                dropFromCache(log);
            measureHistory(log, (std::to_string(megabytes) + "MB").c_str(), cache);
            std::fflush(stdout);
        }
        fs::remove(log);
    }
    return 0;
}
