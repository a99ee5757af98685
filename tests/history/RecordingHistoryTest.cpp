// SPDX-License-Identifier: MIT
#include "../sim/SimHost.h"

#include "core/RecordingHistory.h"
#include "protocol/PollTable.h"
#include "wirelog/WireLogReader.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace pexa::test {
namespace {

using namespace std::chrono;
using protocol::DeviceValue;

constexpr int kPollPeriodUs = 50000;

std::string hex(std::uint8_t byte)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    return {kDigits[byte >> 4U], kDigits[byte & 0x0fU]};
}

// The log's first line: a simulator's, stamped at 100 s on the monotonic
// clock.
const std::string kHeader = "pexa-wire-log 1 monotonic 100.000000\n";

// Polls from..to - 1 as pexa-sim logs them, without poll lines: poll n
// from n periods in, a frame of frameBytes whose sample i is n + i,
// register k of the table answering 7 n + k, then Get's two reads between
// this poll and the next.
struct SimPolls
{
    int from = 0;
    int to = 0;
    std::size_t frameBytes = protocol::kFrameSize;

    std::string text() const
    {
        std::string text;
        for (int n = from; n < to; ++n)
            append(text, n);
        return text;
    }

private:
    void append(std::string& text, int n) const
    {
        int t = n * kPollPeriodUs;
        text += std::to_string(t) + " host 41\n" + std::to_string(t + 100) + " dev ";
        for (std::size_t i = 0; i < frameBytes; ++i)
            text += hex(static_cast<std::uint8_t>(n + static_cast<int>(i)));
        text += '\n';
        for (std::size_t k = 0; k < protocol::kPollRegisters.size(); ++k) {
            t += 200;
            text += std::to_string(t) + " host " + hex(protocol::kPollRegisters.at(k)) + "\n" +
                    std::to_string(t + 10) + " dev " +
                    hex(static_cast<std::uint8_t>((7 * n) + static_cast<int>(k))) + "\n";
        }
        t += 20000;
        text += std::to_string(t) + " host 00\n" + std::to_string(t + 10) + " dev 50\n" +
                std::to_string(t + 100) + " host 01\n" + std::to_string(t + 110) + " dev 58\n";
    }
};

std::string simPolls(int from, int to)
{
    return SimPolls{from, to}.text();
}

void write(const std::filesystem::path& file, const std::string& text,
           std::ios::openmode mode = std::ios::trunc)
{
    std::ofstream out(file, std::ios::binary | mode);
    out << text;
}

// The figures a span shows, read poll by poll.
std::optional<ValueStats> statsByHand(const HistorySource& history, DeviceValue value,
                                      std::uint64_t first, std::uint64_t end)
{
    std::optional<ValueStats> found;
    double sum = 0;
    int count = 0;
    for (std::uint64_t n = first; n < end; ++n) {
        const auto v = history.poll(n).value(value);
        if (!v)
            continue;
        if (!found)
            found = ValueStats{*v, *v, 0};
        found->min = std::min(found->min, *v);
        found->max = std::max(found->max, *v);
        sum += *v;
        ++count;
    }
    if (found)
        found->mean = sum / count;
    return found;
}

std::optional<std::array<double, frame::kSide>> sliceMeanByHand(const HistorySource& history,
                                                                frame::Slice slice,
                                                                std::uint64_t first,
                                                                std::uint64_t end)
{
    std::array<double, frame::kSide> sum{};
    int frames = 0;
    for (std::uint64_t n = first; n < end; ++n) {
        const auto bytes = history.poll(n).frame();
        if (bytes.size() != frame::kSize)
            continue;
        const auto line = frame::samplesOf(slice, bytes.first<frame::kSize>());
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum.at(k) += line.at(k);
        ++frames;
    }
    if (frames == 0)
        return std::nullopt;
    for (double& s : sum)
        s /= frames;
    return sum;
}

struct LogCase
{
    const char* name;
    std::size_t frameBytes;
    int polls;
};

void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordingHistoryOfASimulatorsLog : public testing::TestWithParam<LogCase>
{
};

// A log without poll lines, Get's reads between the polls: every poll the
// host made, none of Get's, each as written, and the pane's figures over any
// span the same as the polls' own. Short frames make polls small, more of
// them than the first guess from the file's size has room for.
TEST_P(RecordingHistoryOfASimulatorsLog, ServesEveryPollAndTheSpansFigures)
{
    const auto& c = GetParam();
    ScratchFile log("sim.log");
    write(log.path(), kHeader + "0 open 57600 /dev/pts/3\n" +
                          SimPolls{0, c.polls, c.frameBytes}.text() +
                          std::to_string(c.polls * kPollPeriodUs) + " close\n");
    RecordingHistory history(log.path(), system_clock::time_point{});
    history.waitUntilRead();

    const auto progress = history.progress();
    EXPECT_EQ(progress.state, RecordingHistory::State::Done) << progress.fault;
    EXPECT_EQ(progress.bytesRead, progress.bytes);
    ASSERT_EQ(history.endPoll(), static_cast<std::uint64_t>(c.polls));
    for (const int n : {0, 1, 15, 16, 17, c.polls / 2, c.polls - 1}) {
        if (n >= c.polls)
            continue;
        const HeldPoll& poll = history.poll(static_cast<std::uint64_t>(n));
        EXPECT_EQ(poll.started(), steady_clock::time_point(100s + microseconds(n * kPollPeriodUs)))
            << "poll " << n;
        ASSERT_EQ(poll.frame().size(), c.frameBytes) << "poll " << n;
        EXPECT_EQ(poll.frame()[0], static_cast<std::uint8_t>(n)) << "poll " << n;
        EXPECT_EQ(poll.registerByte(1), static_cast<std::uint8_t>((7 * n) + 1)) << "poll " << n;
        EXPECT_EQ(history.firstPollFrom(poll.started()), static_cast<std::uint64_t>(n));
        EXPECT_EQ(history.firstPollFrom(poll.started() - 1us), static_cast<std::uint64_t>(n));
    }
    EXPECT_EQ(history.firstPollFrom(steady_clock::time_point(200000s)), history.endPoll());
    ASSERT_EQ(history.eventCount(), 2U);
    EXPECT_EQ(history.event(0).kind, LinkEvent::Kind::Opened);
    EXPECT_EQ(history.event(0).path, "/dev/pts/3");
    EXPECT_EQ(history.event(1).kind, LinkEvent::Kind::Closed);
    EXPECT_EQ(history.holdsFrom(), steady_clock::time_point(100s));

    const auto end = history.endPoll();
    for (const auto& [first, last] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {0, end}, {3, end - 5}, {17, 18}, {64, 64 + 4096}, {end / 2, end + 100}}) {
        for (const DeviceValue value : {DeviceValue::X3, DeviceValue::X5, DeviceValue::Z}) {
            const auto expected = statsByHand(history, value, first, std::min(last, end));
            const auto range = history.range(value, first, last);
            const auto stats = history.stats(value, first, last);
            ASSERT_EQ(range.has_value(), expected.has_value());
            ASSERT_EQ(stats.has_value(), expected.has_value());
            if (!expected)
                continue;
            EXPECT_EQ(range->min, expected->min) << first << "–" << last;
            EXPECT_EQ(range->max, expected->max) << first << "–" << last;
            EXPECT_NEAR(stats->mean, expected->mean, 1e-9) << first << "–" << last;
        }
        const frame::Slice row{frame::Slice::Kind::Row, 3};
        const auto mean = sliceMeanByHand(history, row, first, std::min(last, end));
        EXPECT_EQ(history.holdsWholeFrame(first, last), mean.has_value());
        const auto slice = history.sliceStats(row, first, last);
        ASSERT_EQ(slice.has_value(), mean.has_value());
        if (mean) {
            for (std::size_t k = 0; k < frame::kSide; ++k)
                EXPECT_NEAR(slice->mean.at(k), mean->at(k), 1e-9) << "sample " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RecordingHistory, RecordingHistoryOfASimulatorsLog,
                         testing::Values(LogCase{"WholeFrames", protocol::kFrameSize, 5000},
                                         LogCase{"ShortFrames", 4, 9000},
                                         LogCase{"FewerPollsThanAPage", protocol::kFrameSize, 5}),
                         [](const auto& info) { return info.param.name; });

// A writer killed mid-line: the polls of the whole lines, and the line where
// it stopped.
TEST(RecordingHistory, ALogCutOffMidLineServesThePollsOfItsWholeLines)
{
    ScratchFile log("cut.log");
    const std::string whole = kHeader + simPolls(0, 40);
    write(log.path(), whole + simPolls(40, 41).substr(0, 5));
    RecordingHistory history(log.path(), system_clock::time_point{});
    history.waitUntilRead();
    const auto progress = history.progress();
    EXPECT_EQ(progress.state, RecordingHistory::State::Done);
    EXPECT_EQ(history.endPoll(), 40U);
    EXPECT_EQ(progress.cutOffLine, static_cast<std::size_t>(std::ranges::count(whole, '\n') + 1));
    EXPECT_EQ(history.poll(39).frame()[0], 39);
}

// A log still being written is read as it stood when opened, however long
// the reading takes; opening it again reads on.
TEST(RecordingHistory, AGrowingLogIsReadAsItStoodAndReopeningReadsOn)
{
    ScratchFile log("growing.log");
    write(log.path(), kHeader + simPolls(0, 20000));
    RecordingHistory history(log.path(), system_clock::time_point{});
    write(log.path(), simPolls(20000, 20100), std::ios::app);
    history.waitUntilRead();
    EXPECT_EQ(history.endPoll(), 20000U);
    EXPECT_EQ(history.progress().cutOffLine, std::nullopt);

    RecordingHistory reopened(log.path(), system_clock::time_point{});
    reopened.waitUntilRead();
    EXPECT_EQ(reopened.endPoll(), 20100U);
    EXPECT_EQ(reopened.poll(20099).frame()[0], static_cast<std::uint8_t>(20099));
}

// A bad line past the first screen ends the reading there with the line
// named, and the polls before it stay.
TEST(RecordingHistory, AFaultFoundLateKeepsThePollsBeforeIt)
{
    ScratchFile log("late.log");
    const std::string before = kHeader + simPolls(0, 3000);
    write(log.path(), before + "150000000 host zz\n" + simPolls(3001, 3100));
    RecordingHistory history(log.path(), system_clock::time_point{});
    history.waitUntilRead();
    const auto progress = history.progress();
    EXPECT_EQ(progress.state, RecordingHistory::State::Failed);
    const auto line = std::ranges::count(before, '\n') + 1;
    EXPECT_EQ(progress.fault.rfind(log.path().string() + ":" + std::to_string(line) + ": ", 0), 0U)
        << progress.fault;
    EXPECT_EQ(history.endPoll(), 3000U);
    EXPECT_EQ(history.poll(2999).frame()[0], static_cast<std::uint8_t>(2999));
    EXPECT_EQ(history.poll(2999).registerByte(0), static_cast<std::uint8_t>(7 * 2999));
}

// Cancel stops the reading where it is: what was read stays served.
TEST(RecordingHistory, CancelKeepsThePollsReadSoFar)
{
    constexpr int kPolls = 40000;
    ScratchFile log("long.log");
    write(log.path(), kHeader + simPolls(0, kPolls));
    RecordingHistory history(log.path(), system_clock::time_point{});
    for (const auto deadline = steady_clock::now() + 10s;
         history.endPoll() < 1000 && steady_clock::now() < deadline;)
        std::this_thread::sleep_for(100us);
    history.cancel();
    history.waitUntilRead();
    EXPECT_EQ(history.progress().state, RecordingHistory::State::Cancelled);
    const auto read = history.endPoll();
    std::printf("cancelled after %llu of %d polls\n", static_cast<unsigned long long>(read),
                kPolls);
    EXPECT_GE(read, 1000U);
    EXPECT_LT(read, static_cast<std::uint64_t>(kPolls));
    EXPECT_EQ(history.poll(read - 1).frame()[0], static_cast<std::uint8_t>(read - 1));
}

struct BadCase
{
    const char* name;
    std::string content; // a file holding this; "/" a folder, "|" a FIFO
    std::string said;    // after "FILE:"
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordingHistoryRefuses : public testing::TestWithParam<BadCase>
{
};

// Bad input is said at once, naming the file and the line, before any
// reading starts.
TEST_P(RecordingHistoryRefuses, SayingTheFileLineAndReason)
{
    const ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "bad";
    const std::string& content = GetParam().content;
    if (content == "/") {
        std::filesystem::create_directory(file);
    } else if (content == "|") {
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
        write(file, content);
    }
    try {
        RecordingHistory history(file, system_clock::time_point{});
        ADD_FAILURE() << "opened";
    } catch (const wirelog::WireLogReadError& error) {
        EXPECT_EQ(std::string(error.what()), file.string() + GetParam().said);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RecordingHistory, RecordingHistoryRefuses,
    testing::Values(BadCase{"Directory", "/", ": is a directory, not a wire log"},
                    BadCase{"Fifo", "|", ": is a FIFO, not a file: a wire log is read from a file"},
                    BadCase{"Empty", "", ":1: empty: not a wire log"},
                    BadCase{"LineTooLong", std::string(20000, 'x') + "\n",
                            ":1: longer than 16384 bytes, the longest line of a wire log"},
                    BadCase{"NotACaptureLine", "{\"type\":\"sample\"}\n",
                            ":1: not a line pexa-capture writes"},
                    BadCase{"PollWithoutItsFrame",
                            "{\"type\":\"poll\",\"time_us\":5,"
                            "\"duration_us\":9}\n",
                            ":1: a poll without \"frame\""}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace pexa::test
