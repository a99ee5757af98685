// SPDX-License-Identifier: MIT
#pragma once

#include "AttachedHandler.h"

#include <atomic>
#include <string>

using UMockdevIoctlClient = struct _UMockdevIoctlClient; // NOLINT(bugprone-reserved-identifier)

namespace pexa::test {

// Reads of a pty-backed node of the testbed that fail with an errno, as a
// read of a USB adapter pulled out mid-read fails with EIO: the next count
// reads after failNext() fail, taking nothing off the line; every other
// read and every ioctl goes on as without it. The testbed's worker thread
// answers, in this process and in any program run under the testbed.
class FailingReads
{
public:
    FailingReads(UdevTestbed& testbed, std::string node);

    void failNext(int count, int error);
    // How many reads have failed so far.
    int failed() const { return m_failed.load(); }

private:
    static int answer(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, FailingReads* self);

    std::atomic<int> m_toFail{0};
    std::atomic<int> m_error{0};
    std::atomic<int> m_failed{0};
    // Last: detached before the counts it answers from go.
    AttachedHandler m_handler;
};

} // namespace pexa::test
