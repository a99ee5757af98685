// SPDX-License-Identifier: MIT
#include "SerialInfoDriver.h"

#include "UdevTestbed.h"

#include <umockdev.h>

#include <algorithm>
#include <cstring>
#include <linux/serial.h>
#include <memory>
#include <sys/ioctl.h>

namespace pexa::test {

SerialInfoDriver::SerialInfoDriver(UdevTestbed& testbed, Adapter adapter)
    : m_testbed(testbed), m_adapter(std::move(adapter)), m_flags(m_adapter.flagsFound),
      m_handler(m_testbed, m_adapter.node, "handle-ioctl", G_CALLBACK(&SerialInfoDriver::answer),
                this)
{
    m_testbed.setAttribute(m_adapter.port, "latency_timer", std::to_string(m_adapter.latencyFound));
}

std::vector<int> SerialInfoDriver::flagsSet() const
{
    const std::scoped_lock lock(m_mutex);
    return m_flagsSet;
}

int SerialInfoDriver::flags() const
{
    const std::scoped_lock lock(m_mutex);
    return m_flags;
}

int SerialInfoDriver::answer(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client,
                             SerialInfoDriver* self)
{
    return self->handle(client) ? TRUE : FALSE;
}

// Any other request goes unanswered: it fails as it would without us.
bool SerialInfoDriver::handle(UMockdevIoctlClient* client)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    if (request != TIOCGSERIAL && request != TIOCSSERIAL)
        return false;
    UMockdevIoctlData* argument = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                              0, sizeof(serial_struct), nullptr);
    if (!argument) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return true;
    }
    const std::unique_ptr<UMockdevIoctlData, decltype(&umockdev_ioctl_data_unref)> resolved(
        argument, &umockdev_ioctl_data_unref);
    const std::scoped_lock lock(m_mutex);
    serial_struct info{};
    if (request == TIOCGSERIAL) {
        info.type = PORT_16550A;
        info.flags = m_flags;
        umockdev_ioctl_data_update(argument, 0, reinterpret_cast<guint8*>(&info), sizeof(info));
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    guint8* data = nullptr;
    gint length = 0;
    umockdev_ioctl_data_retrieve(argument, &data, &length);
    std::memcpy(&info, data, std::min(sizeof(info), static_cast<std::size_t>(length)));
    g_free(data);
    m_flagsSet.push_back(info.flags);
    const bool low = (info.flags & ASYNC_LOW_LATENCY) != 0;
    if (const int refusal = low ? m_adapter.refusal : m_adapter.restoreRefusal; refusal != 0) {
        umockdev_ioctl_client_complete(client, -1, refusal);
        return true;
    }
    m_flags = info.flags;
    m_testbed.setAttribute(
        m_adapter.port, "latency_timer",
        std::to_string(low ? m_adapter.latencyWhenFast : m_adapter.latencyFound));
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

} // namespace pexa::test
