// SPDX-License-Identifier: MIT
#include "capture/CsvRows.h"

namespace pexa::capture {

std::string csvRow(std::uint64_t sequence, const PollRecord& record, const RunClock& clock)
{
    std::string row;
    row.reserve(poll_rows::kPollTextReserve);
    poll_rows::appendCsvRow(row, sequence, clock.fieldsOf(record));
    return row;
}

} // namespace pexa::capture
