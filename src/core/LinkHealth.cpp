// SPDX-License-Identifier: MIT
#include "core/LinkHealth.h"

#include "protocol/DeviceProtocol.h"

namespace pexa {

void LinkHealth::pollStarted()
{
    ++m_polls;
    m_pollStart = std::chrono::steady_clock::now();
}

void LinkHealth::frameRead(std::size_t bytes, IoEnding ending)
{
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
    m_lastPoll = std::chrono::steady_clock::now() - m_pollStart;
    m_outOfStep = outOfStep;
    if (outOfStep)
        ++m_outOfStepPolls;
}

} // namespace pexa
