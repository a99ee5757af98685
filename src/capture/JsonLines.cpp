// SPDX-License-Identifier: MIT
#include "capture/JsonLines.h"

#include "capture/JsonText.h"

namespace pexa::capture {

namespace {
using std::chrono::duration_cast;
using std::chrono::microseconds;

// "name": with the comma that separates it from the member before, if any.
std::string member(const std::string& name, bool first = false)
{
    return (first ? "" : ",") + jsonString(name) + ':';
}

const char* boolean(bool value)
{
    return value ? "true" : "false";
}

std::string registerValues(std::span<const RegisterReading> readings)
{
    std::string text = "{";
    for (const RegisterReading& reading : readings)
        text += member(std::to_string(reading.reg), text.size() == 1) +
                (reading.value ? std::to_string(*reading.value) : "null");
    return text + '}';
}

std::string endings(IoEnding frameEnding, std::span<const RegisterReading> readings)
{
    std::string text = '{' + member("frame", true) + jsonString(endingName(frameEnding));
    for (const RegisterReading& reading : readings)
        text += member(std::to_string(reading.reg)) + jsonString(endingName(reading.ending));
    return text + '}';
}

std::string timeMembers(std::chrono::steady_clock::time_point started, const RunClock& clock)
{
    return member("time_us") + std::to_string(clock.sinceStart(started).count()) +
           member("wall_time") + jsonString(clock.wallTime(started));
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

std::string microsecondsOrNull(const std::optional<microseconds>& value)
{
    return value ? std::to_string(value->count()) : "null";
}

std::string percentiles(const std::optional<microseconds>& p50,
                        const std::optional<microseconds>& p99)
{
    return '{' + member("p50", true) + microsecondsOrNull(p50) + member("p99") +
           microsecondsOrNull(p99) + '}';
}

std::string check(const CheckResult& result)
{
    return '{' + member("name", true) + jsonString(result.name) + member("limit") +
           jsonNumber(result.limit) + member("measured") + jsonNumber(result.measured) +
           member("held") + boolean(result.held) + '}';
}

std::string typed(const char* type)
{
    return '{' + member("type", true) + jsonString(type);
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
    std::string line = typed("poll") + member("sequence") + std::to_string(sequence);
    line += timeMembers(record.started, clock);
    line += member("duration_us") +
            std::to_string(duration_cast<microseconds>(record.duration).count());
    line += member("frame") + '{' + member("length", true) + std::to_string(record.frame.size()) +
            member("samples") + samples(record.frame) + '}';
    line += member("registers") + registerValues(record.registers);
    line += member("endings") + endings(record.frameEnding, record.registers);
    line += member("out_of_step") + boolean(record.outOfStep);
    return line + "}\n";
}

std::string getLine(const IdentBytes& ident, std::chrono::steady_clock::time_point started,
                    const RunClock& clock)
{
    std::string line = typed("get") + timeMembers(started, clock) + member("registers") + '{';
    for (std::size_t reg = 0; reg < ident.size(); ++reg)
        line += member(std::to_string(reg), reg == 0) +
                (ident[reg] ? std::to_string(*ident[reg]) : "null");
    return line + "}}\n";
}

std::string summaryLine(const RunFigures& figures, std::span<const CheckResult> checks,
                        DeviceOutcome device, ExitStatus status)
{
    std::string line = typed("summary");
    line += member("polls") + std::to_string(figures.polls);
    line += member("whole_frames") + std::to_string(figures.wholeFrames);
    line += member("short_frames") + std::to_string(figures.shortFrames);
    line += member("timed_out_reads") + std::to_string(figures.timedOutReads);
    line += member("lost_reads") + std::to_string(figures.lostReads);
    line += member("out_of_step_polls") + std::to_string(figures.outOfStepPolls);
    line += member("seconds") + jsonNumber(figures.seconds);
    line += member("polls_per_second") + jsonNumber(figures.pollsPerSecond);
    line += member("poll_time_us") + percentiles(figures.p50, figures.p99);
    line += member("wire_time_us") + percentiles(figures.wireTime.p50, figures.wireTime.p99);
    line += member("wait_time_us") + percentiles(figures.waitTime.p50, figures.waitTime.p99);
    line += member("checks") + '[';
    for (std::size_t i = 0; i < checks.size(); ++i)
        line += (i > 0 ? "," : "") + check(checks[i]);
    line += ']' + member("device") + jsonString(deviceOutcomeName(device));
    line += member("verdict") + jsonString(status == ExitStatus::ChecksHeld ? "pass" : "fail");
    line += member("exit_status") + std::to_string(code(status));
    return line + "}\n";
}

} // namespace pexa::capture
