// SPDX-License-Identifier: MIT
// The command field and the Send button.

#include "support/PtyPair.h"
#include "support/TestWindow.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// The Send button sends the command field's text, which stays in the field.
TEST(Send, TheFieldsTextGoesOutAndStaysInTheField)
{
    PtyPair device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    const QString command = QString::fromUtf8("\xC3\xA9");
    window.setCommand(command);
    window.click("sendButton");

    EXPECT_EQ(device.receive(4, std::chrono::milliseconds(200)), (Bytes{0xC3, 0xA9, 0x0D}));
    EXPECT_EQ(window.widget<QLineEdit>("inputTextField")->text(), command)
        << "the field keeps its text";
    EXPECT_EQ(window.console(), "attempting to open port\rport opened\r")
        << "the line is not echoed";
}

// The command is left unset here, so the bytes come from what the field holds when the window
// starts.
TEST(Send, DefaultCommandIsAti)
{
    PtyPair device;
    TestWindow window;
    window.setDevicePath(QString::fromStdString(device.slavePath()));
    window.click("sendButton");
    EXPECT_EQ(device.receive(5, std::chrono::milliseconds(200)), (Bytes{0x61, 0x74, 0x69, 0x0D}));
}

} // namespace
