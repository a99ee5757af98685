#pragma once

#include "support/PtyPair.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pexa::test {

// A device played by the test: a thread reads every byte the host writes to
// the pty and sends back whatever the script answers for it.
class ScriptedDevice
{
public:
    using Script = std::function<std::vector<std::uint8_t>(std::uint8_t request)>;

    explicit ScriptedDevice(Script script);
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    const std::string& path() const { return m_pty.slavePath(); }
    PtyPair& pty() { return m_pty; }
    // Every byte the host has sent so far, in order.
    std::vector<std::uint8_t> received() const;
    void clearReceived();

private:
    void serve();

    PtyPair m_pty;
    Script m_script;
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_received;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace pexa::test
