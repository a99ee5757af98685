// SPDX-License-Identifier: MIT
#include "support/ScriptedDevice.h"

#include "support/WireRecord.h"

namespace pexa::test {

// Runs the simulator with the test's script on a pty master, and on hang-up stops it before
// closing the descriptors it serves.
ScriptedDevice::ScriptedDevice(Script script)
    : m_device(m_pty.master(), sim::SimOptions{.script = std::move(script)})
{
}

std::vector<std::uint8_t> ScriptedDevice::received() const
{
    return requestsTaken(m_device.log());
}

void ScriptedDevice::hangUp()
{
    m_device.stop();
    m_pty.hangUp();
}

} // namespace pexa::test
