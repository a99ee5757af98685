// SPDX-License-Identifier: MIT
#include "capture/RunClock.h"

#include "core/PollRecord.h"

namespace pexa::capture {

using std::chrono::duration_cast;
using std::chrono::microseconds;

RunClock RunClock::startingNow()
{
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
}

microseconds RunClock::sinceStart(std::chrono::steady_clock::time_point moment) const
{
    return duration_cast<microseconds>(moment - m_steadyStart);
}

poll_rows::WallTime RunClock::wallAt(std::chrono::steady_clock::time_point moment) const
{
    return poll_rows::WallTime(duration_cast<microseconds>(m_wallStart.time_since_epoch()) +
                               sinceStart(moment));
}

std::string RunClock::wallTime(std::chrono::steady_clock::time_point moment) const
{
    return poll_rows::utcText(wallAt(moment));
}

poll_rows::PollFields RunClock::fieldsOf(const PollRecord& record) const
{
    return poll_rows::PollFields::of(record, sinceStart(record.started), wallAt(record.started));
}

} // namespace pexa::capture
