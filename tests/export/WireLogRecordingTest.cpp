// SPDX-License-Identifier: MIT
// File ▸ Record wire log…: the status bar shows the recording and its size
// while the action is checked; a cancelled dialog records nothing; and a
// disk that takes no more unchecks it while the polls go on.

#include "app/WireLogAction.h"
#include "protocol/DeviceProtocol.h"
#include "support/FileSizeLimit.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace pexa;
using namespace pexa::test;

namespace {

// Any well-behaved device: what the log holds is the session's to check.
Bytes reply(std::uint8_t request)
{
    return request == protocol::kFrameRequest ? Bytes(protocol::kFrameSize) : Bytes{0};
}

class WireLogRecordingTest : public ::testing::Test
{
protected:
    WireLogRecordingTest() : device(reply)
    {
        window.setDevicePath(QString::fromStdString(device.path()));
    }

    QAction& action()
    {
        return *window.window().findChild<QAction*>(QStringLiteral("actionRecordWireLog"));
    }
    QLabel& sizeShown() { return *window.widget<QLabel>("wireLogLabel"); }
    std::uintmax_t fileSize() const { return std::filesystem::file_size(log.path()); }
    // Starts recording and polls once, until the poll is in the file.
    void startWithAPollWritten()
    {
        action().trigger();
        pollOnce(0);
        ASSERT_TRUE(QTest::qWaitFor([this] { return fileSize() > 100; }));
    }

    // Polls once and waits until the device has answered every request.
    void pollOnce(std::size_t pollsBefore)
    {
        window.click("pollOnceButton");
        ASSERT_EQ(window.pollsDone(), static_cast<int>(pollsBefore + 1));
    }

    ScriptedDevice device;
    ScratchFile log{"wire.log"};
    std::string chosen = log.path().string();
    TestWindow window{kQuickReadTimeout, [this](const QString&, const QString&, const QString&) {
                          return QString::fromStdString(chosen);
                      }};
};

TEST_F(WireLogRecordingTest, ShowsTheRecordingAndItsSizeWhileChecked)
{
    action().trigger();
    ASSERT_TRUE(action().isChecked());
    pollOnce(0);
    pollOnce(1);
    const auto sizeText = [this] {
        return QStringLiteral("recording · %1 kB")
            .arg(static_cast<double>(fileSize()) / 1000.0, 0, 'f', 1);
    };
    // QTRY_* would not fail a gtest test: wait with QTest::qWaitFor.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return sizeShown().isVisible() && sizeShown().text() == sizeText();
    })) << sizeShown().text().toStdString()
        << " against " << sizeText().toStdString();
    action().trigger();
    EXPECT_FALSE(action().isChecked());
    EXPECT_FALSE(sizeShown().isVisible());
    EXPECT_TRUE(std::filesystem::exists(log.path()));
}

TEST_F(WireLogRecordingTest, ACancelledDialogRecordsNothing)
{
    chosen.clear();
    action().trigger();
    EXPECT_FALSE(action().isChecked());
    pollOnce(0);
    EXPECT_FALSE(sizeShown().isVisible());
    EXPECT_FALSE(std::filesystem::exists(log.path()));
}

TEST_F(WireLogRecordingTest, AFullDiskUnchecksTheActionAndThePollsGoOn)
{
    ASSERT_NO_FATAL_FAILURE(startWithAPollWritten());
    {
        const FileSizeLimit limit(fileSize() + 10);
        pollOnce(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !action().isChecked(); }));
    }
    EXPECT_FALSE(sizeShown().isVisible());
    pollOnce(2);
    pollOnce(3);
}

} // namespace
