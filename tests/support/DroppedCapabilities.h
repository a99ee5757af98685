// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pexa::test {

// Takes capabilities out of the effective set while it lives, so that a test
// run as root meets the checks anyone else meets. Capabilities belong to a
// thread: the code under test must run on the constructing one.
class DroppedCapabilities
{
public:
    explicit DroppedCapabilities(std::initializer_list<unsigned> capabilities)
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const unsigned capability : capabilities)
            reduced[capability / 32].effective &= ~(1u << capability % 32);
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~DroppedCapabilities()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    DroppedCapabilities(const DroppedCapabilities&) = delete;
    DroppedCapabilities& operator=(const DroppedCapabilities&) = delete;

    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace pexa::test
