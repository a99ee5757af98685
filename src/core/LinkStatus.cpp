// SPDX-License-Identifier: MIT
#include "core/LinkStatus.h"

namespace pexa {

void LinkStatus::held(std::string path, unsigned baudRate, std::vector<std::string> notRaw)
{
    m_state = State::Held;
    m_path = std::move(path);
    m_baudRate = baudRate;
    m_failureReason.clear();
    m_openFinding = {};
    m_notRaw = std::move(notRaw);
    m_adapterLatency.reset();
    m_otherHolders.clear();
    m_health.reset();
    notify();
}

void LinkStatus::lineSettingsChanged(std::vector<std::string> notRaw)
{
    m_notRaw = std::move(notRaw);
    notify();
}

void LinkStatus::adapterLatencyRead(int milliseconds)
{
    m_adapterLatency = milliseconds;
    notify();
}

void LinkStatus::otherHoldersFound(std::vector<DeviceHolder> holders)
{
    if (holders == m_otherHolders)
        return;
    m_otherHolders = std::move(holders);
    notify();
}

void LinkStatus::forgetLineDetails()
{
    m_notRaw.clear();
    m_adapterLatency.reset();
    m_otherHolders.clear();
}

void LinkStatus::hungUp()
{
    if (m_state != State::Held)
        return;
    m_state = State::HungUp;
    forgetLineDetails();
    notify();
}

void LinkStatus::openFailed(std::string path, std::string reason, OpenFinding finding)
{
    m_state = State::OpenFailed;
    m_path = std::move(path);
    m_failureReason = std::move(reason);
    m_openFinding = std::move(finding);
    forgetLineDetails();
    notify();
}

void LinkStatus::released()
{
    m_state = State::NoDevice;
    forgetLineDetails();
    notify();
}

void LinkStatus::wholeFrameRead()
{
    // Does not notify; the new time is shown with the next change, such as the poll's end.
    m_lastWholeFrame = std::chrono::steady_clock::now();
}

void LinkStatus::pollDone(const PollRecord& record)
{
    m_health.pollDone(record);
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
