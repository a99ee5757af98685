// SPDX-License-Identifier: MIT
#include "capture/JsonLines.h"

#include "capture/JsonText.h"

#include <array>
#include <charconv>
#include <concepts>
#include <limits>

namespace pexa::capture {

namespace {
using std::chrono::duration_cast;
using std::chrono::microseconds;

// A line is built by appending to one string, reserved once: a poll's line
// is made twenty times a second, and temporaries for each of its 300 pieces
// cost more than the writing.
constexpr std::size_t kPollLineReserve = 1536; // a whole frame's line, with room

template <std::integral Number> void appendNumber(std::string& text, Number number)
{
    // digits10 is 19 for a 64-bit unsigned number, so there is room for 21 characters. The longest
    // texts, the largest unsigned value and the lowest signed one with its minus, take 20.
    // to_chars therefore cannot run out of room, and its error code is not looked at.
    std::array<char, std::numeric_limits<std::uint64_t>::digits10 + 2> digits{};
    auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    text.append(digits.data(), end);
}

// "name": with the comma that separates it from the member before, if any.
// Names are this file's own words and register numbers: nothing to escape.
void appendName(std::string& text, std::string_view name, bool first = false)
{
    if (!first)
        text += ',';
    text += '"';
    text += name;
    text += "\":";
}

// JSON names must be strings, so the register number is quoted: register 2 becomes "2":. to_chars
// writes the byte as a decimal number, not as a character.
void appendName(std::string& text, std::uint8_t reg, bool first = false)
{
    if (!first)
        text += ',';
    text += '"';
    appendNumber(text, reg);
    text += "\":";
}

// A read that gave nothing becomes null, so the register's name stays in the object and readers
// need not test for a missing member.
void appendOptional(std::string& text, const std::optional<std::uint8_t>& value)
{
    if (value)
        appendNumber(text, *value);
    else
        text += "null";
}

const char* boolean(bool value)
{
    return value ? "true" : "false";
}

// first drops the comma before the first member only. With no readings the result is a valid empty
// object.
void appendRegisterValues(std::string& text, std::span<const RegisterReading> readings)
{
    text += '{';
    bool first = true;
    for (const RegisterReading& reading : readings) {
        appendName(text, reading.reg, first);
        appendOptional(text, reading.value);
        first = false;
    }
    text += '}';
}

// The frame's ending opens the object, so each register after it can take its comma without a
// first flag.
void appendEndings(std::string& text, IoEnding frameEnding,
                   std::span<const RegisterReading> readings)
{
    text += '{';
    appendName(text, "frame", true);
    text += jsonString(endingName(frameEnding));
    for (const RegisterReading& reading : readings) {
        appendName(text, reading.reg);
        text += jsonString(endingName(reading.ending));
    }
    text += '}';
}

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

// Each byte's decimal text, made once: a frame's 256 samples are most of a
// poll's line, made twenty times a second.
constexpr std::size_t kByteValues = std::numeric_limits<std::uint8_t>::max() + 1;
// digits10 is 2 for a byte, since not every three-digit number fits, so one more gives the 3
// characters of 255.
constexpr std::size_t kByteDigits = std::numeric_limits<std::uint8_t>::digits10 + 1;

// The texts have no terminating zero, which is why each length is kept beside them: 7 has length
// 1, 255 has length 3. The digits must not be read as C strings.
struct ByteTexts
{
    std::array<std::array<char, kByteDigits>, kByteValues> digits{};
    std::array<std::uint8_t, kByteValues> lengths{};
    ByteTexts()
    {
        for (std::size_t value = 0; value < digits.size(); ++value) {
            auto* const begin = digits[value].data();
            lengths[value] = static_cast<std::uint8_t>(
                std::to_chars(begin, begin + digits[value].size(), value).ptr - begin);
        }
    }
};

void appendSamples(std::string& text, std::span<const std::uint8_t> bytes)
{
    // Built on the first call and shared by later ones. A byte can only index 0 to 255 and the
    // table has 256 entries, so the lookups below need no range check.
    static const ByteTexts texts;
    text += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ',';
        text.append(texts.digits[bytes[i]].data(), texts.lengths[bytes[i]]);
    }
    text += ']';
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
           member("held") + boolean(result.held) + '}';
}

// Leaves the object open on purpose: the caller appends its members and the closing brace.
std::string typed(const char* type)
{
    return '{' + member("type", true) + jsonString(type);
}
} // namespace

// These words are output that readers of the file may compare, so changing one changes the format.
// The switch has no default, which lets a compiler warn when an ending is added without a name; a
// value outside the enumeration falls to the last return.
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

// Appends the pieces in output order to one string; the brace opened with "type" is closed just
// before the line end. Each nested object starts with a member marked first, or handles that
// itself, and a new member added at the top level needs the leading comma that appendName gives by
// default.
std::string pollLine(std::uint64_t sequence, const PollRecord& record, const RunClock& clock)
{
    std::string line;
    line.reserve(kPollLineReserve);
    line += R"({"type":"poll")";
    appendName(line, "sequence");
    appendNumber(line, sequence);
    appendTimes(line, record.started, clock);
    appendName(line, "duration_us");
    appendNumber(line, duration_cast<microseconds>(record.duration).count());
    appendName(line, "frame");
    line += '{';
    appendName(line, "length", true);
    appendNumber(line, record.frame.size());
    appendName(line, "samples");
    // A short frame's bytes are written as they came, so the array has as many entries as "length"
    // says. The CSV row leaves such samples empty instead.
    appendSamples(line, record.frame);
    line += '}';
    appendName(line, "registers");
    appendRegisterValues(line, record.registers);
    appendName(line, "endings");
    appendEndings(line, record.frameEnding, record.registers);
    appendName(line, "out_of_step");
    line += boolean(record.outOfStep);
    line += "}\n";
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

// status has to be final when it comes in, since the line states it both as the verdict and as a
// number.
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
    // The comma goes before each check but the first, so a run without checks gives an empty
    // array.
    for (std::size_t i = 0; i < checks.size(); ++i)
        line += (i > 0 ? "," : "") + check(checks[i]);
    line += ']' + member("device") + jsonString(deviceOutcomeName(device));
    // The verdict follows the exit status, not the checks alone: a lost device gives "fail" even
    // if each check listed above it held.
    line += member("verdict") + jsonString(status == ExitStatus::ChecksHeld ? "pass" : "fail");
    line += member("exit_status") + std::to_string(code(status));
    return line + "}\n";
}

} // namespace pexa::capture
