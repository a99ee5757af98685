// SPDX-License-Identifier: MIT
// A span of the history written to a file: the polls of a simulated device,
// kept by the store as a session feeds it, must become the very rows and
// lines pexa-capture writes of the same polls, valid against the shipped
// schema, counted from the span's first poll.

#include "capture/CaptureFixtures.h"
#include "capture/CsvRows.h"
#include "capture/JsonLines.h"
#include "capture/RunClock.h"
#include "core/NullSinks.h"
#include "core/PollHistory.h"
#include "core/WindowlessRig.h"
#include "pexa-sim/SimulatedDevice.h"
#include "pollrows/HistoryExport.h"
#include "protocol/DeviceProtocol.h"
#include "support/Scratch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;

namespace {

// Every record the session gives its listener, as pexa-capture is given them.
class RecordKeeper final : public PollListener
{
public:
    void pollDone(const PollRecord& record) override { records.push_back(record); }
    std::vector<PollRecord> records;
};

struct SpanCase
{
    const char* name;
    const char* file;
    std::optional<std::size_t> shortFrame; // the device's frames, when not whole
    // Cursors, as poll indices from the first; either unset: all.
    std::optional<std::uint64_t> a;
    std::optional<std::uint64_t> b;
    std::size_t first; // the polls expected, as indices
    std::size_t end;
};

constexpr std::size_t kPolls = 8;

class HistoryFileTest : public ::testing::TestWithParam<SpanCase>, CoreApplication
{
protected:
    HistoryFileTest()
        : device(sim::SimOptions{.shortFrame = GetParam().shortFrame}),
          session{AppServices{.clock = clock,
                              .portList = portList,
                              .readTimeout = kQuickReadTimeout,
                              .pollListener = &keeper,
                              .history = &history},
                  FrontEnd{.console = console,
                           .poll = {.frame = frame, .values = {}, .pollRate = pollRate},
                           .linkStatus = status}}
    {
    }

    // What pexa-capture would have written of polls first to end, its run
    // starting when the first of them did.
    std::string captured(std::size_t first, std::size_t end, bool csv) const
    {
        const HeldPoll& start = history.poll(history.firstPoll() + first);
        const capture::RunClock clock(start.started(), start.wallStarted());
        std::string text = csv ? capture::csvHeader() : "";
        for (std::size_t i = first; i < end; ++i) {
            const PollRecord& record = keeper.records.at(i);
            text += csv ? capture::csvRow(i - first + 1, record, clock)
                        : capture::pollLine(i - first + 1, record, clock);
        }
        return text;
    }

    sim::SimulatedDevice device;
    FakeClock clock;
    SerialPortList portList;
    Console console;
    NoFrame frame;
    LastDecimal pollRate;
    LastLinkStatus status;
    RecordKeeper keeper;
    PollHistory history{1min};
    DeviceSession session;
    const ScratchFolder scratch;
};

std::vector<QJsonObject> objectsOf(const std::string& lines)
{
    std::vector<QJsonObject> objects;
    for (const QByteArray& line : QByteArray::fromStdString(lines).split('\n')) {
        if (!line.isEmpty())
            objects.push_back(QJsonDocument::fromJson(line).object());
    }
    return objects;
}

TEST_P(HistoryFileTest, WritesTheSpanAsPexaCaptureWouldHave)
{
    const SpanCase& span = GetParam();
    session.setDevicePath(device.slavePath());
    for (std::size_t i = 0; i < kPolls; ++i)
        session.poll();
    ASSERT_EQ(keeper.records.size(), kPolls);
    ASSERT_EQ(history.endPoll() - history.firstPoll(), kPolls);

    const std::uint64_t first = history.firstPoll();
    const auto cursor = [&](std::optional<std::uint64_t> index) {
        return index ? std::optional(first + *index) : std::nullopt;
    };
    const auto path = scratch.path() / span.file;
    const auto written = poll_rows::exportHistory(
        history, poll_rows::exportSpan(history, cursor(span.a), cursor(span.b)),
        QString::fromStdString(path.string()));
    ASSERT_TRUE(written.succeeded()) << written.error().toStdString();
    const std::string contents = contentsOf(path);

    const bool csv = QString::fromStdString(path.string()).endsWith(".csv", Qt::CaseInsensitive);
    const std::string expected = captured(span.first, span.end, csv);
    if (csv) {
        EXPECT_EQ(contents, expected);
        return;
    }
    EXPECT_EQ(schemaErrors(contents), "");
    // The history keeps each poll's own wall-clock start; pexa-capture
    // counts a run's from its start on the monotonic clock. All else is
    // the same, and the first poll's start the same on both.
    std::vector<QJsonObject> lines = objectsOf(contents);
    std::vector<QJsonObject> capturedLines = objectsOf(expected);
    ASSERT_EQ(lines.size(), span.end - span.first);
    ASSERT_EQ(lines.size(), capturedLines.size());
    EXPECT_EQ(lines.front()["sequence"].toInt(), 1);
    EXPECT_EQ(lines.front()["time_us"].toInt(-1), 0);
    EXPECT_EQ(lines.front()["wall_time"], capturedLines.front()["wall_time"]);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].remove("wall_time");
        capturedLines[i].remove("wall_time");
        EXPECT_EQ(lines[i], capturedLines[i]) << "line " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spans, HistoryFileTest,
    ::testing::Values(
        SpanCase{"allAsCsv", "all.csv", std::nullopt, std::nullopt, std::nullopt, 0, kPolls},
        SpanCase{"allAsJsonLines", "all.jsonl", std::nullopt, std::nullopt, std::nullopt, 0,
                 kPolls},
        SpanCase{"shortFramesAsCsv", "short.CSV", 200, std::nullopt, std::nullopt, 0, kPolls},
        SpanCase{"shortFramesAsJsonLines", "short.jsonl", 200, 1, 6, 1, 7},
        SpanCase{"aBeforeBAsCsv", "ab.csv", std::nullopt, 2, 5, 2, 6},
        SpanCase{"bBeforeAAsJsonLines", "ba.jsonl", std::nullopt, 6, 3, 3, 7},
        SpanCase{"onePollAsJsonLines", "one.jsonl", std::nullopt, 4, 4, 4, 5},
        SpanCase{"onlyAIsAllAsCsv", "a.csv", std::nullopt, 3, std::nullopt, 0, kPolls}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
