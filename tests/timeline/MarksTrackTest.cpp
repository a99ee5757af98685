// SPDX-License-Identifier: MIT
// The marks track's tip: what a pointer resting on a mark brings up, the
// path and reason of its event as they came, never taken for markup.

#include "timeline/MarksTrack.h"
#include "core/HistoryCursors.h"
#include "core/HistoryMarks.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "support/TipShown.h"
#include "timeline/MarkText.h"
#include "timeline/Timeline.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;

namespace {

PollRecord wholePollAt(std::chrono::steady_clock::time_point started)
{
    PollRecord record;
    record.started = started;
    record.duration = 40ms;
    record.frame.assign(protocol::kFrameSize, 0);
    record.frameEnding = IoEnding::Complete;
    for (RegisterReading& reading : record.registers)
        reading.ending = IoEnding::Complete;
    return record;
}

TEST(MarksTrackTip, ShowsAFailedOpensPathAsItCame)
{
    PollHistory history(1h);
    const auto start = std::chrono::steady_clock::now() - 1s;
    history.pollDone(wholePollAt(start));
    history.linkEvent({.kind = LinkEvent::Kind::OpenFailed,
                       .at = start + 100ms,
                       .wallAt = std::chrono::system_clock::now(),
                       .path = "/dev/tty.<b>usb",
                       .reason = "No such file or directory"});
    history.pollDone(wholePollAt(start + 200ms));
    HistoryCursors cursors;
    Timeline timeline(history, cursors);
    timeline.refresh();
    ASSERT_EQ(timeline.marks().all().size(), 1U);
    const HistoryMark& mark = timeline.marks().all().front();

    MarksTrack track(timeline);
    track.resize(600, 20);
    track.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&track));
    const auto x = static_cast<int>(std::floor(timeline.xOf(mark.at, track.width())));
    const QString tip = tipShown(track, {x, track.height() / 2});
    EXPECT_TRUE(tip.startsWith(
        QStringLiteral("could not open: /dev/tty.<b>usb: No such file or directory · ")))
        << tip.toStdString();
    EXPECT_EQ(tip, timeline::markTip(mark));
}

} // namespace
