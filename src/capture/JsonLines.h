// SPDX-License-Identifier: MIT
#pragma once

#include "capture/RunClock.h"
#include "capture/Verdict.h"
#include "core/PollRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The lines of pexa-capture's JSON Lines output, each one JSON object ended
// by "\n", as docs/pexa-capture.schema.json describes them. Samples and
// register bytes are written as they came off the line, in wire order.
namespace pexa::capture {

// One poll, as pollrows/PollRows.h's appendPollLine() writes it.
std::string pollLine(std::uint64_t sequence, const PollRecord& record, const RunClock& clock);

// What the single reads of --get gave, registers 0 and 1: nothing for a
// read that gave no byte.
using IdentBytes = std::array<std::optional<std::uint8_t>, 2>;

// {"type":"get","time_us":...,"wall_time":"...","registers":{"0":...,"1":...}}
std::string getLine(const IdentBytes& ident, std::chrono::steady_clock::time_point started,
                    const RunClock& clock);

// The last line: the run's figures, each check and the verdict.
std::string summaryLine(const RunFigures& figures, std::span<const CheckResult> checks,
                        DeviceOutcome device, ExitStatus status,
                        std::optional<OpenCause> cause = std::nullopt);

} // namespace pexa::capture
