// SPDX-License-Identifier: MIT
#include "core/LinkHealth.h"

#include "protocol/DeviceProtocol.h"

namespace pexa {

namespace {
// In milliseconds per byte. The 1000.0 comes first so that the whole expression is computed in
// floating point and no fraction is cut off.
constexpr LinkHealth::Milliseconds kByteTime{1000.0 * protocol::kBitsPerByte / protocol::kBaudRate};
} // namespace

void LinkHealth::pollStarted()
{
    // Counts polls begun, whether or not they finish; only the sums of the single poll start again
    // at zero.
    ++m_polls;
    m_pollStart = std::chrono::steady_clock::now();
    m_pollBytes = 0;
    m_pollWait = Milliseconds{0};
}

void LinkHealth::exchanged(const ExchangeTiming& timing)
{
    m_pollBytes += timing.bytesMoved;
    if (timing.replyWait)
        m_pollWait += *timing.replyWait;
}

void LinkHealth::frameRead(std::size_t bytes, IoEnding ending)
{
    // Judged by size alone: a whole frame whose read ended in a hang-up counts both as whole and
    // as a lost read.
    if (bytes == protocol::kFrameSize)
        ++m_wholeFrames;
    else
        ++m_shortFrames;
    readEnded(ending);
}

void LinkHealth::registerRead(IoEnding ending)
{
    if (ending == IoEnding::TimedOut)
        ++m_timedOutReads;
    readEnded(ending);
}

void LinkHealth::readEnded(IoEnding ending)
{
    if (ending == IoEnding::HungUp || ending == IoEnding::Failed)
        ++m_lostReads;
}

void LinkHealth::pollFinished(bool outOfStep)
{
    // Relies on pollStarted() having set the start. Of a 20 ms poll with 12 ms on the wire and 5
    // ms waiting, 3 ms stay unassigned.
    m_lastPoll = std::chrono::steady_clock::now() - m_pollStart;
    m_lastSplit = {.wire = static_cast<double>(m_pollBytes) * kByteTime, .wait = m_pollWait};
    m_wireTimes.add(m_lastSplit.wire);
    m_waitTimes.add(m_lastSplit.wait);
    m_outOfStep = outOfStep;
    if (outOfStep)
        ++m_outOfStepPolls;
}

} // namespace pexa
