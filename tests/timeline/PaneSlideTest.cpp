// SPDX-License-Identifier: MIT
// The history pane while it follows live: after each poll its tracks keep
// what they drew and draw only the columns come into view, so after many
// polls each track must show, pixel for pixel, what a pane drawing it
// afresh shows.

#include "core/HistoryCursors.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/FrameSlice.h"
#include "timeline/Kymograph.h"
#include "timeline/StripChart.h"
#include "timeline/Timeline.h"
#include "timeline/TimelinePane.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using namespace pexa;
using namespace std::chrono_literals;

namespace {

constexpr int kRefreshes = 150;

// Polls 50 ms and a few microseconds apart, as a paced device gives them,
// from a minute before the refreshes; every gapEvery-th one after a 2 s
// silence.
struct Slide
{
    std::string name;
    int width;
    int pollsARefresh;
    int gapEvery; // 0: no gap
    bool fitsSpan;
    frame::Slice slice;
};

class PaneSlide : public ::testing::TestWithParam<Slide>
{
public:
    void pollOnce()
    {
        const Slide& c = GetParam();
        const std::uint64_t n = m_polls++;
        m_at += 50ms + std::chrono::microseconds((n * 37) % 400);
        if (c.gapEvery > 0 && n % static_cast<std::uint64_t>(c.gapEvery) == 0)
            m_at += 2s;
        PollRecord record;
        record.started = m_at;
        record.duration = 40ms;
        record.frame.resize(protocol::kFrameSize);
        for (std::size_t i = 0; i < record.frame.size(); ++i)
            record.frame.at(i) = static_cast<std::uint8_t>((n * 7) + (i * 3));
        record.frameEnding = IoEnding::Complete;
        for (RegisterReading& reading : record.registers)
            reading.ending = IoEnding::Complete;
        for (std::size_t v = 0; v < record.values.size(); ++v)
            record.values.at(v) = static_cast<int>(((n * 31) + (v * 7)) % 256) - 128;
        history.pollDone(record);
    }

    // A pane as the window shows it: following, the case's look.
    static void lookAsTheCaseSays(TimelinePane& pane)
    {
        pane.resize(GetParam().width, 480);
        pane.show();
        QApplication::processEvents();
        pane.timeline().setFitsSpan(GetParam().fitsSpan);
        pane.timeline().setSlice(GetParam().slice);
        pane.refresh();
    }

    static std::vector<QImage> tracksOf(const TimelinePane& pane)
    {
        std::vector<QImage> images;
        for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v)
            images.push_back(pane.chart(static_cast<protocol::DeviceValue>(v)).grab().toImage());
        images.push_back(pane.kymograph().grab().toImage());
        return images;
    }

    PollHistory history{std::chrono::hours(1)};
    std::uint64_t m_polls = 0;
    std::chrono::steady_clock::time_point m_at{1000s};
};

TEST_P(PaneSlide, EachTrackAfterManyPollsIsWhatAWholeRedrawShows)
{
    for (int k = 0; k < 1200; ++k)
        pollOnce();
    HistoryCursors followed;
    TimelinePane live(history, followed);
    lookAsTheCaseSays(live);
    for (int r = 0; r < kRefreshes; ++r) {
        for (int p = 0; p < GetParam().pollsARefresh; ++p)
            pollOnce();
        live.refresh();
        tracksOf(live);
    }
    const std::vector<QImage> slid = tracksOf(live);

    HistoryCursors fresh;
    TimelinePane whole(history, fresh);
    lookAsTheCaseSays(whole);
    ASSERT_EQ(whole.timeline().end(), live.timeline().end());
    const std::vector<QImage> drawn = tracksOf(whole);
    ASSERT_EQ(slid.size(), drawn.size());
    for (std::size_t t = 0; t < slid.size(); ++t) {
        ASSERT_EQ(slid.at(t).size(), drawn.at(t).size()) << "track " << t;
        int differing = 0;
        int firstX = -1;
        for (int y = 0; y < slid.at(t).height(); ++y) {
            for (int x = 0; x < slid.at(t).width(); ++x) {
                if (slid.at(t).pixel(x, y) != drawn.at(t).pixel(x, y)) {
                    ++differing;
                    if (firstX < 0 || x < firstX)
                        firstX = x;
                }
            }
        }
        EXPECT_EQ(differing, 0) << "track " << t << " (the last is the frame line), first at x "
                                << firstX;
    }
}

const frame::Slice kRow8{};
const frame::Slice kColumn3{.kind = frame::Slice::Kind::Column, .index = 3};

INSTANTIATE_TEST_SUITE_P(
    Following, PaneSlide,
    ::testing::Values(Slide{"OnePollARefresh", 1200, 1, 0, false, kRow8},
                      Slide{"ThreePollsARefreshOddWidth", 1187, 3, 0, false, kRow8},
                      Slide{"GapsEveryFortyPolls", 1200, 1, 40, false, kRow8},
                      Slide{"FitToSpan", 1187, 1, 0, true, kRow8},
                      Slide{"NarrowOtherSlice", 600, 2, 25, false, kColumn3}),
    [](const ::testing::TestParamInfo<Slide>& info) { return info.param.name; });

} // namespace
