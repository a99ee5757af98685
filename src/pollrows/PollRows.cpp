// SPDX-License-Identifier: MIT
#include "pollrows/PollRows.h"

#include "pollrows/JsonPieces.h"
#include "protocol/DeviceProtocol.h"

namespace pexa::poll_rows {

namespace {
void appendEnding(std::string& text, IoEnding ending)
{
    text += '"';
    text += endingName(ending); // the writers' own words: nothing to escape
    text += '"';
}
} // namespace

std::string csvHeader()
{
    std::string header = "sequence,time_us,frame_length";
    for (const protocol::PollRow& row : protocol::kPollTable)
        header += ",reg" + std::to_string(row.reg);
    for (std::size_t i = 0; i < protocol::kFrameSize; ++i)
        header += ",s" + std::to_string(i);
    return header + '\n';
}

void appendCsvRow(std::string& text, std::uint64_t sequence, const PollFields& poll)
{
    appendNumber(text, sequence);
    text += ',';
    appendNumber(text, poll.time.count());
    text += ',';
    appendNumber(text, poll.frame.size());
    for (const std::optional<std::uint8_t>& value : poll.registers) {
        text += ',';
        if (value)
            appendByte(text, *value);
    }
    const bool whole = poll.frame.size() == protocol::kFrameSize;
    for (std::size_t i = 0; i < protocol::kFrameSize; ++i) {
        text += ',';
        if (whole)
            appendByte(text, poll.frame[i]);
    }
    text += '\n';
}

void appendPollLine(std::string& text, std::uint64_t sequence, const PollFields& poll)
{
    text += R"({"type":"poll")";
    appendName(text, "sequence");
    appendNumber(text, sequence);
    appendName(text, "time_us");
    appendNumber(text, poll.time.count());
    appendName(text, "wall_time");
    text += '"';
    text += utcText(poll.wallTime); // digits, dashes, colons, a point, 'T' and 'Z'
    text += '"';
    appendName(text, "duration_us");
    appendNumber(text, poll.duration.count());
    appendName(text, "frame");
    text += '{';
    appendName(text, "length", true);
    appendNumber(text, poll.frame.size());
    appendName(text, "samples");
    appendSamples(text, poll.frame);
    text += '}';
    appendName(text, "registers");
    text += '{';
    for (std::size_t row = 0; row < poll.registers.size(); ++row) {
        appendName(text, protocol::kPollTable.at(row).reg, row == 0);
        appendOptional(text, poll.registers.at(row));
    }
    text += '}';
    appendName(text, "endings");
    text += '{';
    appendName(text, "frame", true);
    appendEnding(text, poll.frameEnding);
    for (std::size_t row = 0; row < poll.endings.size(); ++row) {
        appendName(text, protocol::kPollTable.at(row).reg);
        appendEnding(text, poll.endings.at(row));
    }
    text += '}';
    appendName(text, "out_of_step");
    text += jsonBoolean(poll.outOfStep);
    text += "}\n";
}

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

} // namespace pexa::poll_rows
