// SPDX-License-Identifier: MIT
#pragma once

#include <string>

using UMockdevIoctlBase = struct _UMockdevIoctlBase; // NOLINT(bugprone-reserved-identifier)

namespace pexa::test {

class UdevTestbed;

// A umockdev handler answering one node of the testbed for as long as it
// lives: the callback, connected to the handler's signal ("handle-read",
// "handle-ioctl"), gets data as its last argument.
class AttachedHandler
{
public:
    AttachedHandler(UdevTestbed& testbed, std::string node, const char* signal, void (*callback)(),
                    void* data);
    ~AttachedHandler();
    AttachedHandler(const AttachedHandler&) = delete;
    AttachedHandler& operator=(const AttachedHandler&) = delete;

private:
    UdevTestbed& m_testbed;
    const std::string m_node;
    UMockdevIoctlBase* m_handler;
};

} // namespace pexa::test
