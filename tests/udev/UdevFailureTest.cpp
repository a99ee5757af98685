// SPDX-License-Identifier: MIT
// A libudev call that fails is told in the diagnostic log, under pexa.udev,
// when PEXA_DEBUG asks for udev, and the device list goes on without what it
// could not get.
//
// Its own binary: it replaces udev_monitor_enable_receiving() for every
// caller in the process.

#include "UdevTestbed.h"

#include "log/Log.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <libudev.h>

extern "C" int udev_monitor_enable_receiving(udev_monitor* /*monitor*/)
{
    return -EPERM;
}

namespace pexa {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr const char* kFailureLine =
    "pexa.udev: udev_monitor_enable_receiving failed: Operation not permitted";

// Records every diagnostic line while it lives, with PEXA_DEBUG set to the
// topics given (unset for none).
class LogRecorder
{
public:
    explicit LogRecorder(const std::optional<std::string>& debugTopics)
    {
        if (debugTopics)
            ::setenv("PEXA_DEBUG", debugTopics->c_str(), 1);
        else
            ::unsetenv("PEXA_DEBUG");
        setLogObserver([this](const std::string& text) { m_lines.push_back(text); });
    }
    ~LogRecorder()
    {
        setLogObserver({});
        ::unsetenv("PEXA_DEBUG");
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

struct DebugSwitch
{
    std::optional<std::string> value; // of PEXA_DEBUG; nothing when unset
    bool logged;
};

void PrintTo(const DebugSwitch& debug, std::ostream* out)
{
    *out << "PEXA_DEBUG=" << debug.value.value_or("(unset)");
}

class UdevFailure : public ::testing::TestWithParam<DebugSwitch>
{
};

TEST_P(UdevFailure, IsLoggedWithItsReasonWhenAskedAndTheDevicesPresentAreStillListed)
{
    test::UdevTestbed testbed;
    testbed.addUsbSerial("ttyUSB0");
    const LogRecorder recorder(GetParam().value);
    SerialPortList list;

    list.start();

    if (GetParam().logged)
        EXPECT_THAT(recorder.lines(), Contains(kFailureLine));
    else
        EXPECT_THAT(recorder.lines(), Not(Contains(kFailureLine)));
    ASSERT_EQ(list.availablePorts().size(), 1U);
    EXPECT_EQ(list.availablePorts().front()->path(), "/dev/ttyUSB0");
}

INSTANTIATE_TEST_SUITE_P(DebugSwitches, UdevFailure,
                         ::testing::Values(DebugSwitch{"udev", true},
                                           DebugSwitch{"serial,udev", true},
                                           DebugSwitch{std::nullopt, false}, DebugSwitch{"", false},
                                           DebugSwitch{"serial", false},
                                           DebugSwitch{"udevadm", false}));

} // namespace
} // namespace pexa
