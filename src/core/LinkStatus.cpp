// SPDX-License-Identifier: MIT
#include "core/LinkStatus.h"

namespace pexa {

void LinkStatus::adapterLatencyRead(std::optional<int> milliseconds)
{
    m_adapterLatency = milliseconds;
}

void LinkStatus::held(std::string path, unsigned baudRate, std::vector<std::string> notRaw)
{
    m_state = State::Held;
    m_path = std::move(path);
    m_baudRate = baudRate;
    m_failureReason.clear();
    m_notRaw = std::move(notRaw);
    // The counters belong to one open, so they are cleared before the listener is told and it
    // never sees the earlier device's figures as this one's.
    m_health.reset();
    notify();
}

void LinkStatus::lineSettingsChanged(std::vector<std::string> notRaw)
{
    m_notRaw = std::move(notRaw);
    notify();
}

void LinkStatus::hungUp()
{
    // Only a held line can hang up, so a repeated report changes nothing and tells nobody. Path
    // and speed are kept for display.
    if (m_state != State::Held)
        return;
    m_state = State::HungUp;
    m_notRaw.clear();
    notify();
}

void LinkStatus::openFailed(std::string path, std::string reason)
{
    m_adapterLatency.reset();
    m_state = State::OpenFailed;
    m_path = std::move(path);
    m_failureReason = std::move(reason);
    m_notRaw.clear();
    notify();
}

void LinkStatus::released()
{
    m_adapterLatency.reset();
    m_state = State::NoDevice;
    m_notRaw.clear();
    notify();
}

void LinkStatus::wholeFrameRead()
{
    // Does not notify; the new time is shown with the next change, such as the poll's end.
    m_lastWholeFrame = std::chrono::steady_clock::now();
}

void LinkStatus::pollFinished(bool outOfStep)
{
    m_health.pollFinished(outOfStep);
    notify();
}

void LinkStatus::notify() const
{
    // Calling an empty std::function would throw, and the session empties this one before it lets
    // the link go.
    if (changed)
        changed();
}

} // namespace pexa
