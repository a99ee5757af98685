// SPDX-License-Identifier: MIT
// A wire log read whole, and played as pexa-sim --replay plays it, read as
// it goes. The first byte picks the speed and whether the recording loops;
// the rest is the file.
#include "FuzzInput.h"
#include "pexa-sim/RecordedDevice.h"
#include "posix/SystemCall.h"
#include "protocol/PollTable.h"
#include "wirelog/WireLogFormat.h"
#include "wirelog/WireLogReader.h"
#include "wirelog/WireLogStream.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <sstream>

namespace {

using namespace std::chrono;
using namespace pexa;
using fuzz::expect;
using Kind = wirelog::WireLogEvent::Kind;

// The ends of --speed's range and a few between.
constexpr std::array kSpeeds = {0.01, 0.5, 1.0, 3.7, 100.0};
constexpr std::uint8_t kLoops = 0x80;
// A bound on the bytes played from one input, so that every run is quick.
constexpr std::size_t kMostAnswers = 4096;

void expectInOrder(const wirelog::WireLogContents& log)
{
    expect(log.start >= 0us && log.start < wirelog::kTimeLimit, "the start is inside the range");
    microseconds last{};
    std::size_t lastLine = 0;
    for (const auto& [event, line] : log.events) {
        expect(event.time >= last && event.time < wirelog::kTimeLimit,
               "times are inside the range and never go back");
        expect(line > lastLine, "events come in the file's order");
        last = event.time;
        lastLine = line;
        if (log.firstFormat)
            continue;
        wirelog::ParseFailure failure;
        expect(wirelog::parseLine(wirelog::formatLine(event), failure) == event,
               "an event read formats to a line that reads back as it");
    }
}

// As SimulatedDevice schedules a reply: each write and the hang-up at the
// time the request was taken up plus the delay.
void expectPlayable(const sim::TimedReply& reply, steady_clock::time_point takenAt)
{
    microseconds last{};
    const auto due = [&](microseconds after) {
        expect(after >= last && after <= sim::RecordedDevice::kLongestDelay,
               "delays never go back and stay saturated");
        last = after;
        const timespec at = posix::timespecOf((takenAt + after).time_since_epoch());
        expect(at.tv_sec > 0 || at.tv_nsec > 0, "a deadline never disarms the timer");
    };
    for (const auto& part : reply.parts)
        due(part.after);
    if (reply.hangUpAfter)
        due(*reply.hangUpAfter);
}

void expectNamed(const wirelog::WireLogReadError& error)
{
    const std::string where = "fuzz.log:" + std::to_string(error.line()) + ": ";
    expect(error.line() > 0 && std::string_view(error.what()).starts_with(where),
           "a refusal names the file and the line");
}

// Played as pexa-sim plays a file, read as it goes, with the host's bytes of
// the log read whole or, for a log refused, the poll's requests again and
// again: a request always takes the recording on, up to its fault.
void play(std::istringstream& file, const std::optional<wirelog::WireLogContents>& log,
          sim::RecordedDevice::Playing playing)
{
    const auto reopen = [&file] {
        file.clear();
        file.seekg(0);
        return wirelog::WireLogStream(file, "fuzz.log");
    };
    const auto quiet = [](const std::string&) {};
    std::optional<sim::RecordedDevice> device;
    try {
        device.emplace(std::make_unique<sim::LoggedEvents>(reopen, quiet), "fuzz.log", playing,
                       quiet);
    } catch (const wirelog::WireLogReadError& error) {
        expect(!log, "a log read whole is taken up by the replay");
        expectNamed(error);
        return;
    }
    const auto takenAt = steady_clock::now();
    std::size_t answers = 0;
    const auto answer = [&](std::uint8_t byte) {
        const bool faulted = device->faulted();
        const auto reply = device->answer(byte);
        expectPlayable(reply, takenAt);
        expect(!faulted || (reply.parts.empty() && reply.hangUpAfter == microseconds{}),
               "after a fault every byte finds the line hung up");
        return ++answers < kMostAnswers;
    };
    if (!log) {
        while (answer(protocol::kPollRequests[answers % protocol::kPollRequests.size()])) {
        }
        return;
    }
    for (const auto& recorded : log->events) {
        if (recorded.event.kind != Kind::HostBytes && recorded.event.kind != Kind::TextLine)
            continue;
        for (const auto byte : recorded.event.bytes) {
            if (!answer(byte))
                return;
        }
    }
    // Past the end: the line is pulled, or a looping recording starts again.
    answer(0x41);
    expect(!device->faulted(), "a log read whole plays without a fault");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const sim::RecordedDevice::Playing playing{
        .speed = kSpeeds[(data[0] & ~kLoops) % kSpeeds.size()], .loop = (data[0] & kLoops) != 0};
    std::istringstream file{std::string(fuzz::textOf(data + 1, size - 1))};
    std::optional<wirelog::WireLogContents> log;
    try {
        log = wirelog::readWireLog(file, "fuzz.log");
        expectInOrder(*log);
    } catch (const wirelog::WireLogReadError& error) {
        expectNamed(error);
    }
    play(file, log, playing);
    return 0;
}
