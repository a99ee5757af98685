#include "support/ScriptedDevice.h"

namespace pexa::test {

ScriptedDevice::ScriptedDevice(Script script)
    : m_device(m_pty.master(), sim::SimOptions{.script = std::move(script)})
{
}

std::vector<std::uint8_t> ScriptedDevice::received() const
{
    std::vector<std::uint8_t> bytes;
    for (const auto& event : m_device.log().events()) {
        if (event.kind == sim::WireEvent::Kind::Received)
            bytes.push_back(event.byte);
    }
    return bytes;
}

void ScriptedDevice::hangUp()
{
    m_device.stop();
    m_pty.hangUp();
}

} // namespace pexa::test
