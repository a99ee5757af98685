// SPDX-License-Identifier: MIT
#pragma once

#include <array>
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
        if (::syscall(SYS_capget, &m_header, m_saved.data()) != 0)
            return;
        CapabilitySets reduced = m_saved;
        for (const unsigned capability : capabilities)
            reduced[capability / 32].effective &= ~(1U << capability % 32);
        m_active = ::syscall(SYS_capset, &m_header, reduced.data()) == 0;
    }
    ~DroppedCapabilities()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved.data());
    }
    DroppedCapabilities(const DroppedCapabilities&) = delete;
    DroppedCapabilities& operator=(const DroppedCapabilities&) = delete;

    bool active() const { return m_active; }

private:
    // Version 3 keeps the sets in 32-bit words, two of them.
    using CapabilitySets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    CapabilitySets m_saved{};
    bool m_active = false;
};

} // namespace pexa::test
