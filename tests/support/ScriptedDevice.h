// SPDX-License-Identifier: MIT
#pragma once

#include "pexa-sim/SimulatedDevice.h"
#include "support/PtyPair.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pexa::test {

// A device played by the test on a pty: the simulator's line, with every
// byte the host writes answered by the test's script.
class ScriptedDevice
{
public:
    using Script = std::function<std::vector<std::uint8_t>(std::uint8_t request)>;

    explicit ScriptedDevice(Script script);

    const std::string& path() const { return m_pty.slavePath(); }
    // The line itself, for what the device does besides answering: flow
    // control, line settings.
    PtyPair& pty() { return m_pty; }
    // Every byte the host has sent so far, in order.
    std::vector<std::uint8_t> received() const;
    // The device goes away: it stops answering and its end of the pty closes.
    void hangUp();

private:
    PtyPair m_pty;
    sim::SimulatedDevice m_device; // after the pty it serves
};

} // namespace pexa::test
