// SPDX-License-Identifier: MIT
// The core's front end for pexa-capture: the console's texts on standard
// error, and whether the device is held.
#include "capture/CaptureFrontEnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace pexa;
using namespace pexa::capture;
using namespace std::chrono_literals;

namespace {

TEST(StandardErrorConsoleTest, WritesEachLineOnceAsTheCoreWroteIt)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    {
        // The inner scope destroys the console before the stream is closed, so anything it wrote
        // on its way out would land in the compared text too.
        StandardErrorConsole console(stream);
        console.append(QStringLiteral("attempting to open port\r"));
        // This append ends in the middle of a line and the next one completes it: the reason must
        // come out as one line, not as two pieces.
        console.append(QStringLiteral("couldn't open port for device /dev/x\rreason: No such"));
        console.append(QStringLiteral(" file or directory\r"));
        // A device that stays away: the same lines at every tick.
        for (int tick = 0; tick < 3; ++tick)
            console.append(QStringLiteral("attempting to open port\rcouldn't open port for device "
                                          "/dev/x\rreason: No such file or directory\r"));
        console.append(QStringLiteral("port opened\r"));
        // Text with no "\r" after it is not yet a line, so the expected output stops at "port
        // opened".
        console.append(QStringLiteral("without its end"));
    }
    // Closing brings buffer and size up to date; the buffer itself stays ours to free.
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, size), "attempting to open port\n"
                                         "couldn't open port for device /dev/x\n"
                                         "reason: No such file or directory\n"
                                         "port opened\n");
    std::free(buffer);
}

TEST(LinkWatchTest, TellsWhetherTheDeviceIsHeldAndHowLongItHasBeenAway)
{
    LinkWatch watch;
    LinkStatus status;
    status.changed = [&] { watch.show(status); };
    EXPECT_FALSE(watch.held()) << "nothing is held before an open";

    status.openFailed("/dev/x", "No such file or directory", {});
    EXPECT_FALSE(watch.held());
    const auto firstFailure = LinkWatch::Clock::now();
    status.held("/dev/x", 57600, {});
    EXPECT_TRUE(watch.held());
    EXPECT_EQ(watch.awayFor(firstFailure + 1h), LinkWatch::Clock::duration::zero());

    const auto before = LinkWatch::Clock::now();
    status.hungUp();
    EXPECT_FALSE(watch.held());
    status.openFailed("/dev/x", "No such file or directory", {}); // still away since the hang-up
    const auto after = LinkWatch::Clock::now();
    EXPECT_GE(watch.awayFor(after + 10s), 10s);
    EXPECT_LE(watch.awayFor(after + 10s), after + 10s - before);
}

// What the summary names when the run ends without the device: the cause of
// the last failed open since it was last held, none once it is held again.
TEST(LinkWatchTest, KeepsTheCauseOfTheLastFailedOpenUntilTheDeviceIsHeld)
{
    LinkWatch watch;
    LinkStatus status;
    status.changed = [&] { watch.show(status); };
    EXPECT_EQ(watch.openCause(), std::nullopt);

    OpenFinding finding;
    finding.cause = OpenCause::NotInGroup;
    status.openFailed("/dev/x", "Permission denied", finding);
    EXPECT_EQ(watch.openCause(), OpenCause::NotInGroup);
    finding.cause = OpenCause::Busy;
    status.openFailed("/dev/x", "Device or resource busy", finding);
    EXPECT_EQ(watch.openCause(), OpenCause::Busy);

    status.held("/dev/x", 57600, {});
    EXPECT_EQ(watch.openCause(), std::nullopt);
    status.hungUp();
    EXPECT_EQ(watch.openCause(), std::nullopt) << "lost, and no open failed since";
}

} // namespace
