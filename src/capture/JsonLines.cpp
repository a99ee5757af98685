// SPDX-License-Identifier: MIT
#include "capture/JsonLines.h"

#include "capture/JsonText.h"

namespace pexa::capture {

namespace {
using std::chrono::duration_cast;
using std::chrono::microseconds;

std::string key(std::uint8_t reg)
{
    return '"' + std::to_string(reg) + "\":";
}

std::string registerValues(std::span<const RegisterReading> readings)
{
    std::string text = "{";
    for (const RegisterReading& reading : readings) {
        if (text.size() > 1)
            text += ',';
        text += key(reading.reg) + (reading.value ? std::to_string(*reading.value) : "null");
    }
    return text + '}';
}

// The endings of the registers, after those that come before them.
std::string registerEndings(std::string text, std::span<const RegisterReading> readings)
{
    for (const RegisterReading& reading : readings) {
        if (text.size() > 1)
            text += ',';
        text += key(reading.reg) + jsonString(endingName(reading.ending));
    }
    return text + '}';
}

std::string timeFields(std::chrono::steady_clock::time_point started, const RunClock& clock)
{
    return "\"time_us\":" + std::to_string(clock.sinceStart(started).count()) +
           ",\"wall_time\":" + jsonString(clock.wallTime(started));
}

std::string samples(std::span<const std::uint8_t> bytes)
{
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(bytes[i]);
    }
    return text + ']';
}

std::string count(const char* name, int value)
{
    return std::string(",\"") + name + "\":" + std::to_string(value);
}

std::string microsecondsOrNull(const std::optional<microseconds>& value)
{
    return value ? std::to_string(value->count()) : "null";
}
} // namespace

const char* endingName(IoEnding ending)
{
    switch (ending) {
    case IoEnding::Complete:
        return "complete";
    case IoEnding::TimedOut:
        return "timed out";
    case IoEnding::HungUp:
        return "hung up";
    case IoEnding::Failed:
        return "failed";
    }
    return "failed";
}

std::string pollLine(std::uint64_t sequence, const PollRecord& record, const RunClock& clock)
{
    std::string line = "{\"type\":\"poll\",\"sequence\":" + std::to_string(sequence) + ',';
    line += timeFields(record.started, clock);
    line +=
        ",\"duration_us\":" + std::to_string(duration_cast<microseconds>(record.duration).count());
    line += ",\"frame\":{\"length\":" + std::to_string(record.frame.size()) +
            ",\"samples\":" + samples(record.frame) + '}';
    line += ",\"registers\":" + registerValues(record.registers);
    line += ",\"endings\":" +
            registerEndings("{\"frame\":" + jsonString(endingName(record.frameEnding)),
                            record.registers);
    line += std::string(",\"out_of_step\":") + (record.outOfStep ? "true" : "false");
    return line + "}\n";
}

std::string getLine(std::span<const RegisterReading> readings,
                    std::chrono::steady_clock::time_point started, const RunClock& clock)
{
    return "{\"type\":\"get\"," + timeFields(started, clock) +
           ",\"registers\":" + registerValues(readings) +
           ",\"endings\":" + registerEndings("{", readings) + "}\n";
}

std::string summaryLine(const RunFigures& figures, std::span<const CheckResult> checks,
                        DeviceOutcome device, ExitStatus status)
{
    std::string line = "{\"type\":\"summary\"";
    line += count("polls", figures.polls);
    line += count("whole_frames", figures.wholeFrames);
    line += count("short_frames", figures.shortFrames);
    line += count("timed_out_reads", figures.timedOutReads);
    line += count("lost_reads", figures.lostReads);
    line += count("out_of_step_polls", figures.outOfStepPolls);
    line += ",\"seconds\":" + jsonNumber(figures.seconds);
    line += ",\"polls_per_second\":" + jsonNumber(figures.pollsPerSecond);
    line += ",\"poll_time_us\":{\"p50\":" + microsecondsOrNull(figures.p50) +
            ",\"p99\":" + microsecondsOrNull(figures.p99) + '}';
    line += ",\"checks\":[";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const CheckResult& check = checks[i];
        if (i > 0)
            line += ',';
        line += "{\"name\":" + jsonString(check.name) + ",\"limit\":" + jsonNumber(check.limit) +
                ",\"measured\":" + jsonNumber(check.measured) +
                ",\"held\":" + (check.held ? "true" : "false") + '}';
    }
    line += "],\"device\":" + jsonString(deviceOutcomeName(device));
    line +=
        std::string(",\"verdict\":") + (status == ExitStatus::ChecksHeld ? "\"pass\"" : "\"fail\"");
    line += ",\"exit_status\":" + std::to_string(code(status));
    return line + "}\n";
}

} // namespace pexa::capture
