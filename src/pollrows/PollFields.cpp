// SPDX-License-Identifier: MIT
#include "pollrows/PollFields.h"

#include "core/HeldPoll.h"
#include "core/PollRecord.h"

namespace pexa::poll_rows {

using std::chrono::duration_cast;

PollFields PollFields::of(const PollRecord& record, Micros time, WallTime wallTime)
{
    PollFields fields{.time = time,
                      .wallTime = wallTime,
                      .duration = duration_cast<Micros>(record.duration),
                      .frame = record.frame,
                      .frameEnding = record.frameEnding,
                      .outOfStep = record.outOfStep};
    for (std::size_t row = 0; row < record.registers.size(); ++row) {
        fields.registers.at(row) = record.registers.at(row).value;
        fields.endings.at(row) = record.registers.at(row).ending;
    }
    return fields;
}

PollFields PollFields::of(const HeldPoll& poll, std::chrono::steady_clock::time_point start)
{
    PollFields fields{.time = duration_cast<Micros>(poll.started() - start),
                      .wallTime =
                          WallTime(duration_cast<Micros>(poll.wallStarted().time_since_epoch())),
                      .duration = poll.duration(),
                      .frame = poll.frame(),
                      .frameEnding = poll.frameEnding(),
                      .outOfStep = poll.outOfStep};
    for (std::size_t row = 0; row < fields.registers.size(); ++row) {
        fields.registers.at(row) = poll.registerByte(row);
        fields.endings.at(row) = poll.registerEnding(row);
    }
    return fields;
}

} // namespace pexa::poll_rows
