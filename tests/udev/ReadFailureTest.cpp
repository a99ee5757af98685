// SPDX-License-Identifier: MIT
// A read of the line that fails with EIO, as one does when a USB adapter is
// pulled out mid-read: a hang-up, though the line never says POLLHUP nor
// reads end of file.

#include "FailingReads.h"
#include "UdevTestbed.h"
#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "support/QtPrinting.h"
#include "support/Scratch.h"

#include "pexa-sim/SimulatedDevice.h"
#include "posix/UniqueFd.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

// The simulator answers at the device's end of an emulated adapter. That end
// reads a hang-up while no one has the node open: held open here, it answers
// from the start.
class ReadFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(held);
        device.emplace(testbed.deviceFd("/dev/ttyUSB0"));
    }

    UdevTestbed testbed; // its preload and testbed reach the program run
    const std::string tty = testbed.addPtyUsbSerial("ttyUSB0");
    FailingReads reads{testbed, "/dev/ttyUSB0"};
    const posix::UniqueFd held{::open("/dev/ttyUSB0", O_RDWR | O_NOCTTY | O_CLOEXEC)};
    std::optional<sim::SimulatedDevice> device;
};

TEST_F(ReadFailureTest, TheLinkShowsTheLineHungUpAndReopensItAtTheNextPoll)
{
    SessionRig rig;
    const auto openAttempts = [&] {
        return rig.console.text.count(QStringLiteral("attempting to open port\r"));
    };
    rig.session.setDevicePath("/dev/ttyUSB0");
    rig.session.poll();
    ASSERT_TRUE(linkIs(rig.status.last, LinkStatus::State::Held, "/dev/ttyUSB0"));

    reads.failNext(1, EIO);
    rig.session.poll();
    ASSERT_EQ(reads.failed(), 1);
    EXPECT_TRUE(linkIs(rig.status.last, LinkStatus::State::HungUp, "/dev/ttyUSB0"));
    EXPECT_EQ(openAttempts(), 1) << "the hung-up handle is kept until the next poll";

    rig.session.poll();
    EXPECT_EQ(openAttempts(), 2) << qPrintable(rig.console.text);
    EXPECT_TRUE(linkIs(rig.status.last, LinkStatus::State::Held, "/dev/ttyUSB0"));
    ASSERT_TRUE(rig.polls.last);
    EXPECT_EQ(rig.polls.last->frameEnding, IoEnding::Complete) << "the device answers again";
}

// The opens, hang-ups and closes of a wire log, in order.
std::vector<std::string> linkEventsIn(const std::filesystem::path& log)
{
    std::ifstream in(log);
    std::vector<std::string> events;
    for (std::string time, event, rest; in >> time >> event && std::getline(in, rest);)
        if (event == "open" || event == "hup" || event == "close")
            events.push_back(event);
    return events;
}

// pexa-capture writes the poll as ended by a hang-up and goes on with the
// device reopened, as its recording of the line shows.
TEST_F(ReadFailureTest, CaptureWritesAHungUpEndingAndReopensAtTheNextPoll)
{
    reads.failNext(1, EIO);
    const ScratchFile record("wire.log");
    QProcess capture;
    capture.start(QStringLiteral(PEXA_CAPTURE_EXECUTABLE),
                  {QStringLiteral("--quiet"), QStringLiteral("--polls"), QStringLiteral("2"),
                   QStringLiteral("--record"), QString::fromStdString(record.path().string()),
                   QStringLiteral("/dev/ttyUSB0")});
    ASSERT_TRUE(capture.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(capture.readAllStandardError());
    ASSERT_EQ(reads.failed(), 1) << said.toStdString();
    QStringList polls;
    for (const QString& line : QString::fromUtf8(capture.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral(R"({"type":"poll")")))
            polls.append(line);
    ASSERT_EQ(polls.size(), 2) << said.toStdString();
    EXPECT_TRUE(polls[0].contains(QStringLiteral(R"("endings":{"frame":"hung up")")))
        << polls[0].toStdString();
    EXPECT_TRUE(polls[1].contains(QStringLiteral(R"("endings":{"frame":"complete")")))
        << polls[1].toStdString();
    EXPECT_EQ(linkEventsIn(record.path()),
              (std::vector<std::string>{"open", "hup", "close", "open", "close"}));
}

} // namespace
