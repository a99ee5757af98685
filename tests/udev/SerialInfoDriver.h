// SPDX-License-Identifier: MIT
#pragma once

#include "AttachedHandler.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

using UMockdevIoctlClient = struct _UMockdevIoctlClient; // NOLINT(bugprone-reserved-identifier)

namespace pexa::test {

class UdevTestbed;

// The serial-info ioctls of an FTDI adapter's driver, answered for a
// pty-backed node of the testbed: TIOCGSERIAL gives the flags, and
// TIOCSSERIAL, unless refused, takes them and sets the adapter's sysfs
// latency_timer as the driver does (latencyWhenFast with the low-latency
// flag, the timer found without it). Every flags value set is recorded, refused or
// not. The testbed's worker thread answers, so every member is locked.
class SerialInfoDriver
{
public:
    struct Adapter
    {
        std::string node; // "/dev/ttyUSB0"
        std::string port; // its usb-serial device's sysfs path
        int flagsFound = 0;
        int latencyFound = 16;
        // What latency_timer holds with the low-latency flag set: a driver
        // that grants the flag and leaves the timer as it was keeps 16.
        int latencyWhenFast = 1;
        // The errno a TIOCSSERIAL fails with, 0 to accept: one that sets the
        // low-latency flag, and one that clears it (the flags set back).
        int refusal = 0;
        int restoreRefusal = 0;
    };

    SerialInfoDriver(UdevTestbed& testbed, Adapter adapter);

    // The flags of every TIOCSSERIAL, in order.
    std::vector<int> flagsSet() const;
    int flags() const;

private:
    static int answer(UMockdevIoctlBase* handler, UMockdevIoctlClient* client,
                      SerialInfoDriver* self);
    bool handle(UMockdevIoctlClient* client);

    UdevTestbed& m_testbed;
    const Adapter m_adapter;
    mutable std::mutex m_mutex;
    int m_flags;
    std::vector<int> m_flagsSet;
    // Last: detached before the state it answers from goes.
    AttachedHandler m_handler;
};

} // namespace pexa::test
