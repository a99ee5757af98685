// SPDX-License-Identifier: MIT
#include "capture/JsonLines.h"

#include "capture/JsonText.h"
#include "pollrows/JsonPieces.h"
#include "pollrows/PollRows.h"

namespace pexa::capture {

namespace {
using poll_rows::appendName;
using poll_rows::appendNumber;
using poll_rows::appendOptional;
using poll_rows::jsonBoolean;
using std::chrono::microseconds;

// Begins with a comma and so must follow another member; both callers have written "type" before
// it.
void appendTimes(std::string& text, std::chrono::steady_clock::time_point started,
                 const RunClock& clock)
{
    appendName(text, "time_us");
    appendNumber(text, clock.sinceStart(started).count());
    appendName(text, "wall_time");
    text += '"';
    text += clock.wallTime(started); // digits, dashes, colons, a point, 'T' and 'Z'
    text += '"';
}

// A percentile that does not exist becomes null rather than 0, which would read as a measured
// time.
std::string microsecondsOrNull(const std::optional<microseconds>& value)
{
    return value ? std::to_string(value->count()) : "null";
}

// The summary's members, made once a run: temporaries are no matter there.
std::string member(const std::string& name, bool first = false)
{
    return (first ? "" : ",") + jsonString(name) + ':';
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
           member("held") + jsonBoolean(result.held) + '}';
}

// Leaves the object open on purpose: the caller appends its members and the closing brace.
std::string typed(const char* type)
{
    return '{' + member("type", true) + jsonString(type);
}
} // namespace

std::string pollLine(std::uint64_t sequence, const PollRecord& record, const RunClock& clock)
{
    std::string line;
    line.reserve(poll_rows::kPollTextReserve);
    poll_rows::appendPollLine(line, sequence, clock.fieldsOf(record));
    return line;
}

std::string getLine(const IdentBytes& ident, std::chrono::steady_clock::time_point started,
                    const RunClock& clock)
{
    std::string line = R"({"type":"get")";
    appendTimes(line, started, clock);
    appendName(line, "registers");
    line += '{';
    // The position in ident is the register's number, so the order of its elements matters.
    for (std::size_t reg = 0; reg < ident.size(); ++reg) {
        appendName(line, static_cast<std::uint8_t>(reg), reg == 0);
        appendOptional(line, ident[reg]);
    }
    // Closes the registers object and then the line's own.
    line += "}}\n";
    return line;
}

std::string summaryLine(const RunFigures& figures, std::span<const CheckResult> checks,
                        DeviceOutcome device, ExitStatus status, std::optional<OpenCause> cause)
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
    line += member("cause") + (cause ? jsonString(openCauseKey(*cause)) : std::string("null"));
    line += member("verdict") + jsonString(status == ExitStatus::ChecksHeld ? "pass" : "fail");
    line += member("exit_status") + std::to_string(code(status));
    return line + "}\n";
}

} // namespace pexa::capture
