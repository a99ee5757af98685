// SPDX-License-Identifier: MIT
#include "controller/LinkHealth.h"

#include "protocol/DeviceProtocol.h"

namespace pexa {

void LinkHealth::pollStarted()
{
    ++m_polls;
    m_pollStart = std::chrono::steady_clock::now();
}

void LinkHealth::frameRead(std::size_t bytes)
{
    // Only an exact kFrameSize counts as whole; an empty reply counts as short.
    if (bytes == protocol::kFrameSize)
        ++m_wholeFrames;
    else
        ++m_shortFrames;
}

void LinkHealth::registerRead(bool answered)
{
    if (!answered)
        ++m_timedOutReads;
}

void LinkHealth::pollFinished()
{
    // Measured from the last pollStarted(), which must come first; the steady clock keeps
    // wall-time changes out.
    m_lastPoll = std::chrono::steady_clock::now() - m_pollStart;
}

} // namespace pexa
