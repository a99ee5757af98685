// SPDX-License-Identifier: MIT
// File ▸ Record wire log…: the log holds the bytes the device on the pty
// took and sent, between the polls' boundaries; the status bar shows the
// recording and its size; a cancelled dialog records nothing; and a disk
// that takes no more stops the recording with one console line while the
// polls go on.

#include "app/WireLogAction.h"
#include "protocol/DeviceProtocol.h"
#include "support/FileSizeLimit.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"
#include "wirelog/WireLogReader.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace pexa;
using namespace pexa::test;
using Kind = wirelog::WireLogEvent::Kind;

namespace {

Bytes rampFrame()
{
    Bytes frame(protocol::kFrameSize);
    for (std::size_t n = 0; n < frame.size(); ++n)
        frame[n] = static_cast<std::uint8_t>(255 - n);
    return frame;
}

// Each register answers with its own number plus 0x40.
Bytes reply(std::uint8_t request)
{
    return request == protocol::kFrameRequest ? rampFrame()
                                              : Bytes{static_cast<std::uint8_t>(request + 0x40)};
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
    // The console's line when the disk takes no more of the log.
    QString stoppedByAFullDisk() const
    {
        return QStringLiteral("stopped recording the wire log to %1: File too large\r")
            .arg(QString::fromStdString(log.path().string()));
    }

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

TEST_F(WireLogRecordingTest, RecordsWhatTheDeviceSawBetweenThePollsBoundaries)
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

    const auto contents = wirelog::readWireLog(log.path());
    Bytes hostBytes;
    Bytes deviceBytes;
    std::vector<std::pair<Kind, std::uint64_t>> boundaries;
    for (const auto& [event, line] : contents.events) {
        if (event.kind == Kind::HostBytes)
            hostBytes.insert(hostBytes.end(), event.bytes.begin(), event.bytes.end());
        else if (event.kind == Kind::DeviceBytes)
            deviceBytes.insert(deviceBytes.end(), event.bytes.begin(), event.bytes.end());
        else if (event.kind == Kind::PollStarted || event.kind == Kind::PollEnded)
            boundaries.emplace_back(event.kind, event.poll);
    }
    EXPECT_EQ(hostBytes, device.received());
    Bytes answered;
    for (const std::uint8_t request : device.received()) {
        const Bytes bytes = reply(request);
        answered.insert(answered.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(deviceBytes, answered);
    EXPECT_EQ(boundaries, (std::vector<std::pair<Kind, std::uint64_t>>{{Kind::PollStarted, 1},
                                                                       {Kind::PollEnded, 1},
                                                                       {Kind::PollStarted, 2},
                                                                       {Kind::PollEnded, 2}}));
    ASSERT_FALSE(contents.events.empty());
    const auto& opened = contents.events.front().event;
    EXPECT_EQ(opened.kind, Kind::Opened);
    EXPECT_EQ(opened.path, device.path());
    EXPECT_EQ(opened.speed, 57600U);
    EXPECT_EQ(contents.events.at(1).event.kind, Kind::SettingsFound);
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

TEST_F(WireLogRecordingTest, AFullDiskStopsTheRecordingWithOneLineAndThePollsGoOn)
{
    ASSERT_NO_FATAL_FAILURE(startWithAPollWritten());
    const QString stopped = stoppedByAFullDisk();
    {
        const FileSizeLimit limit(fileSize() + 10);
        pollOnce(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.console().contains(stopped); }))
            << window.console().toStdString();
    }
    EXPECT_FALSE(action().isChecked());
    EXPECT_FALSE(sizeShown().isVisible());
    pollOnce(2);
    pollOnce(3);
    EXPECT_EQ(window.console().count(stopped), 1) << window.console().toStdString();
}

// The last write happens as the recording stops, after the watch has gone.
TEST_F(WireLogRecordingTest, AFullDiskAtTheStopIsSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWithAPollWritten());
    const QString stopped = stoppedByAFullDisk();
    {
        const FileSizeLimit limit(fileSize() + 10);
        pollOnce(1);
        // Unless the flush interval's write failed first and the watch said it.
        if (action().isChecked())
            action().trigger();
    }
    EXPECT_FALSE(action().isChecked());
    EXPECT_EQ(window.console().count(stopped), 1) << window.console().toStdString();
    pollOnce(2);
    EXPECT_EQ(window.console().count(stopped), 1) << window.console().toStdString();
}

} // namespace
