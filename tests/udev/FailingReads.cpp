// SPDX-License-Identifier: MIT
#include "FailingReads.h"

#include "UdevTestbed.h"

#include <umockdev.h>

#include <stdexcept>

namespace pexa::test {

FailingReads::FailingReads(UdevTestbed& testbed, std::string node)
    : m_testbed(testbed), m_node(std::move(node)), m_handler(umockdev_ioctl_base_new())
{
    g_signal_connect(m_handler, "handle-read", G_CALLBACK(&FailingReads::answer), this);
    GError* error = nullptr;
    if (umockdev_testbed_attach_ioctl(m_testbed.get(), m_node.c_str(), m_handler, &error) ==
        FALSE) {
        const std::string message = error ? error->message : "refused";
        g_clear_error(&error);
        g_object_unref(m_handler);
        throw std::runtime_error("umockdev would not answer reads of " + m_node + ": " + message);
    }
}

FailingReads::~FailingReads()
{
    umockdev_testbed_detach_ioctl(m_testbed.get(), m_node.c_str(), nullptr);
    g_object_unref(m_handler);
}

void FailingReads::failNext(int count, int error)
{
    m_error.store(error);
    m_toFail.store(count);
}

// A read not to fail goes unanswered here: umockdev makes it on the line.
int FailingReads::answer(UMockdevIoctlBase* /*handler*/, UMockdevIoctlClient* client,
                         FailingReads* self)
{
    for (int left = self->m_toFail.load(); left > 0;) {
        if (self->m_toFail.compare_exchange_weak(left, left - 1)) {
            ++self->m_failed;
            umockdev_ioctl_client_complete(client, -1, self->m_error.load());
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace pexa::test
