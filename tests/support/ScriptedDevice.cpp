#include "support/ScriptedDevice.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace pexa::test {

ScriptedDevice::ScriptedDevice(Script script)
    : m_script(std::move(script)), m_thread([this] { serve(); })
{
}

ScriptedDevice::~ScriptedDevice()
{
    m_stop = true;
    m_thread.join();
}

std::vector<std::uint8_t> ScriptedDevice::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void ScriptedDevice::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

void ScriptedDevice::serve()
{
    while (!m_stop) {
        pollfd p{m_pty.master(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        std::uint8_t request[256];
        const ssize_t n = ::read(m_pty.master(), request, sizeof request);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back(request[i]);
            }
            const auto reply = m_script(request[i]);
            if (!reply.empty())
                m_pty.send(reply);
        }
    }
}

} // namespace pexa::test
