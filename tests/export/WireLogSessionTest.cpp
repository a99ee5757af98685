// SPDX-License-Identifier: MIT
// Recording a wire log as a front end without a window starts it: the log
// holds the bytes the device on the pty took and sent, between the polls'
// boundaries; its size is known while it runs; and a disk that takes no
// more stops the recording with one console line while the polls go on.

#include "core/WindowlessRig.h"
#include "protocol/DeviceProtocol.h"
#include "support/FileSizeLimit.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "wirelog/WireLogReader.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

class WireLogSessionTest : public ::testing::Test, protected SessionRig
{
protected:
    WireLogSessionTest() : device(reply)
    {
        session.start();
        session.setDevicePath(device.path());
    }

    std::uintmax_t fileSize() const { return std::filesystem::file_size(log.path()); }
    // The console's line when the disk takes no more of the log.
    QString stoppedByAFullDisk() const
    {
        return QStringLiteral("stopped recording the wire log to %1: File too large\r")
            .arg(QString::fromStdString(log.path().string()));
    }

    void start()
    {
        ASSERT_TRUE(session.startRecording(log.path(), [this] { ++stops; }).succeeded());
    }
    // Starts recording and polls once, until the poll is in the file.
    void startWithAPollWritten()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        pollOnce(0);
        ASSERT_TRUE(QTest::qWaitFor([this] { return fileSize() > 100; }));
    }

    // Polls once and checks that it reached the device.
    void pollOnce(std::size_t pollsBefore)
    {
        session.poll();
        ASSERT_EQ(polls.count, static_cast<int>(pollsBefore + 1));
    }

    ScriptedDevice device;
    ScratchFile log{"wire.log"};
    int stops = 0; // that the recording made by itself
};

TEST_F(WireLogSessionTest, RecordsWhatTheDeviceSawBetweenThePollsBoundaries)
{
    ASSERT_NO_FATAL_FAILURE(start());
    pollOnce(0);
    pollOnce(1);
    // QTRY_* would not fail a gtest test: wait with QTest::qWaitFor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.recordedBytes() == fileSize(); }))
        << session.recordedBytes().value_or(0) << " against " << fileSize();
    EXPECT_TRUE(session.stopRecording());
    EXPECT_EQ(session.recordedBytes(), std::nullopt);
    EXPECT_EQ(stops, 0);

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

TEST_F(WireLogSessionTest, AFullDiskStopsTheRecordingWithOneLineAndThePollsGoOn)
{
    ASSERT_NO_FATAL_FAILURE(startWithAPollWritten());
    const QString stopped = stoppedByAFullDisk();
    {
        const FileSizeLimit limit(fileSize() + 10);
        pollOnce(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return console.text.contains(stopped); }))
            << console.text.toStdString();
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(session.recordedBytes(), std::nullopt);
    pollOnce(2);
    pollOnce(3);
    EXPECT_EQ(console.text.count(stopped), 1) << console.text.toStdString();
}

// The last write happens as the recording stops, after the watch has gone.
TEST_F(WireLogSessionTest, AFullDiskAtTheStopIsSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWithAPollWritten());
    const QString stopped = stoppedByAFullDisk();
    {
        const FileSizeLimit limit(fileSize() + 10);
        pollOnce(1);
        // Unless the flush interval's write failed first and the watch said it.
        if (stops == 0)
            static_cast<void>(session.stopRecording());
    }
    EXPECT_EQ(session.recordedBytes(), std::nullopt);
    EXPECT_EQ(console.text.count(stopped), 1) << console.text.toStdString();
    pollOnce(2);
    EXPECT_EQ(console.text.count(stopped), 1) << console.text.toStdString();
}

} // namespace
