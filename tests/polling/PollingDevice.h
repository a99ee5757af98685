// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/DeviceProtocol.h"
#include "support/Bytes.h"
#include "support/ScriptedDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pexa::test {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a seed, then the size, read as they stand
inline Bytes frameOf(std::uint8_t seed, std::size_t size = protocol::kFrameSize)
{
    Bytes frame(size);
    for (std::size_t i = 0; i < size; ++i)
        frame[i] = static_cast<std::uint8_t>(seed + i);
    return frame;
}

// A well-behaved device whose register values and frame the test sets.
class Device
{
public:
    Device() : m_device([this](std::uint8_t request) { return answer(request); }) {}

    void setRegister(std::uint8_t reg, std::optional<std::uint8_t> value)
    {
        std::lock_guard lock(m_mutex);
        m_registers[reg] = value;
    }
    void setFrame(Bytes frame)
    {
        std::lock_guard lock(m_mutex);
        m_frame = std::move(frame);
    }
    // Registers 3 and 4 of the next poll go unanswered: that poll lasts two
    // read time-outs longer.
    void stallNextPoll()
    {
        std::lock_guard lock(m_mutex);
        m_stallNext = true;
    }
    // When each frame request came, and which of them began the stalled poll.
    std::vector<std::chrono::steady_clock::time_point> frameRequests()
    {
        std::lock_guard lock(m_mutex);
        return m_frameRequests;
    }
    std::optional<std::size_t> stalledPoll()
    {
        std::lock_guard lock(m_mutex);
        return m_stalledPoll;
    }
    ScriptedDevice& wire() { return m_device; }
    const std::string& path() const { return m_device.path(); }

private:
    Bytes answer(std::uint8_t request)
    {
        std::lock_guard lock(m_mutex);
        if (request == protocol::kFrameRequest) {
            m_stalling = std::exchange(m_stallNext, false);
            if (m_stalling)
                m_stalledPoll = m_frameRequests.size();
            m_frameRequests.push_back(std::chrono::steady_clock::now());
            return m_frame;
        }
        if (m_stalling && (request == protocol::kX3 || request == protocol::kY4))
            return {};
        const auto value = m_registers.find(request);
        if (value == m_registers.end())
            return {0};
        return value->second ? Bytes{*value->second} : Bytes{};
    }

    std::mutex m_mutex;
    Bytes m_frame = frameOf(0);
    std::map<std::uint8_t, std::optional<std::uint8_t>> m_registers;
    bool m_stallNext = false;
    bool m_stalling = false;
    std::optional<std::size_t> m_stalledPoll;
    std::vector<std::chrono::steady_clock::time_point> m_frameRequests;
    ScriptedDevice m_device; // last: its thread uses the members above
};

} // namespace pexa::test
