// SPDX-License-Identifier: MIT
#include "controller/LinkStatus.h"

namespace pexa {

void LinkStatus::held(std::string path, unsigned baudRate, std::vector<std::string> notRaw)
{
    m_state = State::Held;
    m_path = std::move(path);
    m_baudRate = baudRate;
    m_failureReason.clear();
    m_notRaw = std::move(notRaw);
    // Counts start afresh with each opened device, before listeners are told.
    m_health.reset();
    notify();
}

void LinkStatus::lineSettingsChanged(std::vector<std::string> notRaw)
{
    m_notRaw = std::move(notRaw);
    notify();
}

void LinkStatus::openFailed(std::string path, std::string reason)
{
    // Speed and health counts stay as they were; only the path, reason and raw warnings change.
    m_state = State::OpenFailed;
    m_path = std::move(path);
    m_failureReason = std::move(reason);
    m_notRaw.clear();
    notify();
}

void LinkStatus::released()
{
    m_state = State::NoDevice;
    m_notRaw.clear();
    notify();
}

void LinkStatus::pollFinished()
{
    // The duration is stored first, so whoever changed() calls reads this poll's.
    m_health.pollFinished();
    notify();
}

void LinkStatus::notify() const
{
    // With no callback set, the new state is simply kept.
    if (changed)
        changed();
}

} // namespace pexa
