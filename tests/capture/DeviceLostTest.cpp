// SPDX-License-Identifier: MIT
// pexa-capture asked for a number of polls, against a device that hangs up
// and never comes back: no poll would ever make up the count, so the
// device's absence ends the run.

#include "CaptureFixtures.h"
#include "protocol/DeviceProtocol.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/WireRecord.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace pexa;
using namespace pexa::test;
using Clock = std::chrono::steady_clock;

namespace {

TEST(DeviceLostTest, ARunOfPollsEndsWithStatusFourTenToTwentySecondsAfterTheHangUp)
{
    auto device = std::make_unique<ScriptedDevice>([](std::uint8_t request) {
        return request == protocol::kFrameRequest ? Bytes(protocol::kFrameSize, 1) : Bytes{0};
    });
    PathLink link; // the device's path goes with it, as udev's links do
    link.pointAt(device->path());
    const ScratchFolder folder;
    const std::string output = folder / "run.jsonl";

    QProcess capture;
    capture.start(QStringLiteral(PEXA_CAPTURE_EXECUTABLE),
                  {QStringLiteral("--quiet"), QStringLiteral("--polls"), QStringLiteral("1000000"),
                   QStringLiteral("--output"), QString::fromStdString(output),
                   QString::fromStdString(link.path())});
    for (QDeadlineTimer deadline(30000); linesOf(output).size() < 3 && !deadline.hasExpired();)
        capture.waitForFinished(10);
    ASSERT_GE(linesOf(output).size(), 3U) << "polls under way";

    link.remove();
    device->hangUp();
    const auto hungUp = Clock::now();
    ASSERT_TRUE(capture.waitForFinished(60000));
    const auto took = Clock::now() - hungUp;
    std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the hang-up\n";

    EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(capture.exitCode(), 4);
    const std::string said = capture.readAllStandardError().toStdString();
    EXPECT_TRUE(said.ends_with("\npexa-capture: the device was lost and did not come back\n"))
        << said;
    EXPECT_NE(linesOf(output).back().find(R"("device":"lost")"), std::string::npos)
        << linesOf(output).back();
    EXPECT_EQ(schemaErrors(contentsOf(output)), "");
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_LT(took, std::chrono::seconds(20));
}

} // namespace
