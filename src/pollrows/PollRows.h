// SPDX-License-Identifier: MIT
#pragma once

#include "pollrows/PollFields.h"
#include "serial/IoEnding.h"

#include <cstdint>
#include <string>

// The one formatter of a poll in a file, pexa-capture's and the history
// export's: each appends one poll, ended by "\n", to text.
namespace pexa::poll_rows {

// The CSV header: sequence,time_us,frame_length,reg2,...,reg15,s0,...,s255.
std::string csvHeader();

// A row under csvHeader(). A register whose read gave nothing, and every
// sample of a frame that did not come whole, is an empty cell, so each row
// has the same columns.
void appendCsvRow(std::string& text, std::uint64_t sequence, const PollFields& poll);

// A line as docs/pexa-capture.schema.json describes a poll:
// {"type":"poll","sequence":1,"time_us":...,"wall_time":"...",
// "duration_us":...,"frame":{"length":256,"samples":[...]},
// "registers":{"2":...,"15":...},"endings":{"frame":"complete","2":...},
// "out_of_step":false}. Samples and register bytes are written as they
// came off the line, in wire order.
void appendPollLine(std::string& text, std::uint64_t sequence, const PollFields& poll);

// Room for a poll's row or line with a whole frame, so that a string
// reserved once holds it without growing.
inline constexpr std::size_t kPollTextReserve = 1536;

// How a read ended, as the lines name it: "complete", "timed out",
// "hung up", "failed".
const char* endingName(IoEnding ending);

} // namespace pexa::poll_rows
