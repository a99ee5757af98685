// SPDX-License-Identifier: MIT
#include "CaptureFixtures.h"

#include "protocol/PollTable.h"
#include "support/Scratch.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace pexa::test {

// Both readings are constants, so every time a test derives from this clock is the same on each
// run and can be compared exactly.
capture::RunClock knownRunClock()
{
    using namespace std::chrono;
    const sys_seconds wallStart = sys_days{2026y / December / 26} + 3h + 14min + 27s;
    return {steady_clock::time_point(1000s), wallStart};
}

PollRecord answeredPoll(std::chrono::steady_clock::time_point started, std::uint8_t firstSample)
{
    PollRecord record;
    record.started = started;
    record.duration = 12ms;
    record.frame.resize(protocol::kFrameSize);
    // The cast keeps the low eight bits: from firstSample 0, sample 36 is 252 and sample 37, at
    // 259, wraps to 3. As 7 is odd, no value repeats within 256 samples, so a shifted or swapped
    // sample shows.
    for (std::size_t n = 0; n < record.frame.size(); ++n)
        record.frame[n] = static_cast<std::uint8_t>(firstSample + 7 * n);
    record.frameEnding = IoEnding::Complete;
    record.frameTiming = {.bytesMoved = 1 + protocol::kFrameSize, .replyWait = 2ms};
    for (std::size_t i = 0; i < protocol::kPollTable.size(); ++i)
        record.registers[i] = {.reg = protocol::kPollTable[i].reg,
                               .value = static_cast<std::uint8_t>(0x10 + i),
                               .ending = IoEnding::Complete,
                               .timing = {.bytesMoved = 2, .replyWait = 1ms}};
    return record;
}

IdentRecord answeredGet(std::optional<std::uint8_t> ident0, std::optional<std::uint8_t> ident1)
{
    const auto reading = [](std::uint8_t reg, std::optional<std::uint8_t> value) {
        return RegisterReading{.reg = reg,
                               .value = value,
                               .ending = value ? IoEnding::Complete : IoEnding::TimedOut,
                               .timing = {.bytesMoved = value ? 2U : 1U,
                                          .replyWait = value ? std::optional(1ms) : std::nullopt}};
    };
    return {.registers = {reading(protocol::kIdent0, ident0), reading(protocol::kIdent1, ident1)},
            .cutShort = false};
}

// A file that cannot be opened reads as an empty string, not as an error, and linesOf() then
// returns no lines.
std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    std::istringstream text(contentsOf(file));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::string schemaErrors(const std::string& text)
{
    const ScratchFile lines("lines.jsonl");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the validator starts.
    std::ofstream(lines.path(), std::ios::binary) << text;
    const std::string command = std::string(PEXA_PYTHON) + " '" + PEXA_JSON_LINES_VALIDATOR +
                                "' '" + PEXA_CAPTURE_SCHEMA + "' '" + lines.path().string() +
                                "' 2>&1";
    std::FILE* validator = ::popen(command.c_str(), "r");
    if (validator == nullptr)
        return "could not start the validator";
    std::string report;
    // Reads to the end before pclose(), which waits for the child: a validator blocked on a full
    // pipe would never exit.
    for (int c = std::fgetc(validator); c != EOF; c = std::fgetc(validator))
        report += static_cast<char>(c);
    const int status = ::pclose(validator);
    // Silence means valid only with exit status 0; a validator that dies without a word still
    // gives a non-empty report.
    if (report.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        report = "the validator failed, status " + std::to_string(status);
    return report;
}

} // namespace pexa::test
