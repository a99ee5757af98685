// SPDX-License-Identifier: MIT
#include "FailingReads.h"

#include <umockdev.h>

#include <utility>

namespace pexa::test {

FailingReads::FailingReads(UdevTestbed& testbed, std::string node)
    : m_handler(testbed, std::move(node), "handle-read", G_CALLBACK(&FailingReads::answer), this)
{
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
