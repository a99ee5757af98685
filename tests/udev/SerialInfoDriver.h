// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

using UMockdevIoctlBase = struct _UMockdevIoctlBase;     // NOLINT(bugprone-reserved-identifier)
using UMockdevIoctlClient = struct _UMockdevIoctlClient; // NOLINT(bugprone-reserved-identifier)

namespace pexa::test {

class UdevTestbed;

// The serial-info ioctls of an FTDI adapter's driver, answered for a
// pty-backed node of the testbed: TIOCGSERIAL gives the flags, and
// TIOCSSERIAL, unless refused, takes them and sets the adapter's sysfs
// latency_timer as the driver does (1 ms with the low-latency flag, the
// timer found without it). Every flags value set is recorded, refused or
// not. The testbed's worker thread answers, so every member is locked.
class SerialInfoDriver
{
public:
    // node: "/dev/ttyUSB0"; port: its usb-serial device's sysfs path.
    // refusal: the errno TIOCSSERIAL fails with; 0 to accept.
    SerialInfoDriver(UdevTestbed& testbed, const std::string& node, std::string port,
                     int flagsFound, int latencyFound, int refusal = 0);
    ~SerialInfoDriver();
    SerialInfoDriver(const SerialInfoDriver&) = delete;
    SerialInfoDriver& operator=(const SerialInfoDriver&) = delete;

    // The flags of every TIOCSSERIAL, in order.
    std::vector<int> flagsSet() const;
    int flags() const;

private:
    static int answer(UMockdevIoctlBase* handler, UMockdevIoctlClient* client,
                      SerialInfoDriver* self);
    bool handle(UMockdevIoctlClient* client);

    UdevTestbed& m_testbed;
    std::string m_node;
    std::string m_port;
    int m_latencyFound;
    int m_refusal;
    UMockdevIoctlBase* m_handler;
    mutable std::mutex m_mutex;
    int m_flags;
    std::vector<int> m_flagsSet;
};

} // namespace pexa::test
