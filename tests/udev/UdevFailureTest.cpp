// SPDX-License-Identifier: MIT
// A libudev call that fails is told on the pexa.udev logging category, and
// the device list goes on without what it could not get.
//
// Its own binary: it replaces udev_monitor_enable_receiving() for every
// caller in the process.

#include "UdevTestbed.h"

#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"

#include <QLoggingCategory>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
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
using ::testing::ElementsAre;

struct Message
{
    std::string category;
    QtMsgType type;
    std::string text;
    bool operator==(const Message&) const = default;
};

void PrintTo(const Message& message, std::ostream* out)
{
    *out << message.category << " (type " << message.type << "): " << message.text;
}

std::vector<Message>& logged()
{
    static std::vector<Message> messages;
    return messages;
}

// Records every message while it lives, with pexa.udev's debug messages on.
class LogRecorder
{
public:
    LogRecorder()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("pexa.udev.debug=true"));
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                logged().push_back({context.category, type, text.toStdString()});
            });
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST(UdevFailure, IsLoggedWithItsReasonAndTheDevicesPresentAreStillListed)
{
    test::UdevTestbed testbed;
    testbed.addUsbSerial("ttyUSB0");
    const LogRecorder recorder;
    SerialPortList list;

    list.start();

    EXPECT_THAT(logged(), Contains(Message{"pexa.udev", QtDebugMsg,
                                           "udev_monitor_enable_receiving failed: "
                                           "Operation not permitted"}));
    ASSERT_EQ(list.availablePorts().size(), 1U);
    EXPECT_EQ(list.availablePorts().front()->path(), "/dev/ttyUSB0");
}

} // namespace
} // namespace pexa
