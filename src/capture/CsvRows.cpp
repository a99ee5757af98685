// SPDX-License-Identifier: MIT
#include "capture/CsvRows.h"

#include "protocol/DeviceProtocol.h"

namespace pexa::capture {

// Builds the CSV text as strings and leaves the writing to the caller; header and rows match only
// while both list the registers in the same order.
std::string csvHeader()
{
    std::string header = "sequence,time_us,frame_length";
    for (const protocol::PollRow& row : protocol::kPollTable)
        header += ",reg" + std::to_string(row.reg);
    for (std::size_t i = 0; i < protocol::kFrameSize; ++i)
        header += ",s" + std::to_string(i);
    return header + '\n';
}

std::string csvRow(std::uint64_t sequence, const PollRecord& record, const RunClock& clock)
{
    std::string row = std::to_string(sequence) + ',' +
                      std::to_string(clock.sinceStart(record.started).count()) + ',' +
                      std::to_string(record.frame.size());
    // The header takes its register columns from kPollTable, so the record must hold one reading
    // per table row, in table order, or the cells shift.
    for (const RegisterReading& reading : record.registers) {
        row += ',';
        if (reading.value)
            row += std::to_string(*reading.value);
    }
    const bool whole = record.frame.size() == protocol::kFrameSize;
    for (std::size_t i = 0; i < protocol::kFrameSize; ++i) {
        row += ',';
        if (whole)
            row += std::to_string(record.frame[i]);
    }
    return row + '\n';
}

} // namespace pexa::capture
