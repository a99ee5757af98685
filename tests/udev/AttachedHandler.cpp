// SPDX-License-Identifier: MIT
#include "AttachedHandler.h"

#include "UdevTestbed.h"

#include <umockdev.h>

#include <stdexcept>
#include <utility>

namespace pexa::test {

AttachedHandler::AttachedHandler(UdevTestbed& testbed, std::string node, const char* signal,
                                 void (*callback)(), void* data)
    : m_testbed(testbed), m_node(std::move(node)), m_handler(umockdev_ioctl_base_new())
{
    g_signal_connect(m_handler, signal, callback, data);
    GError* error = nullptr;
    if (umockdev_testbed_attach_ioctl(m_testbed.get(), m_node.c_str(), m_handler, &error) ==
        FALSE) {
        const std::string message = error ? error->message : "refused";
        g_clear_error(&error);
        g_object_unref(m_handler);
        throw std::runtime_error("umockdev would not answer for " + m_node + ": " + message);
    }
}

AttachedHandler::~AttachedHandler()
{
    umockdev_testbed_detach_ioctl(m_testbed.get(), m_node.c_str(), nullptr);
    g_object_unref(m_handler);
}

} // namespace pexa::test
