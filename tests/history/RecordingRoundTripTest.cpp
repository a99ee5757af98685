// SPDX-License-Identifier: MIT
#include "../sim/SimHost.h"

#include "core/RecordingHistory.h"
#include "pexa-sim/ChildProcess.h"
#include "protocol/PollTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace pexa::test {
namespace {

using namespace std::chrono;

QString endingName(IoEnding ending)
{
    switch (ending) {
    case IoEnding::Complete:
        return QStringLiteral("complete");
    case IoEnding::TimedOut:
        return QStringLiteral("timed out");
    case IoEnding::HungUp:
        return QStringLiteral("hung up");
    case IoEnding::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::vector<QJsonObject> pollLines(const std::string& output)
{
    std::vector<QJsonObject> polls;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (object["type"].toString() == QStringLiteral("poll"))
            polls.push_back(object);
    }
    return polls;
}

struct FaultCase
{
    const char* name;
    sim::SimOptions options;
    int polls;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

sim::SimOptions shortFrames()
{
    sim::SimOptions options;
    options.shortFrame = 100;
    return options;
}

sim::SimOptions extraBytes()
{
    sim::SimOptions options;
    options.extra = 3;
    return options;
}

sim::SimOptions garbage()
{
    sim::SimOptions options;
    options.garbage = 0.3;
    options.seed = 7;
    return options;
}

sim::SimOptions dribble()
{
    sim::SimOptions options;
    options.dribbleMicros = 300;
    return options;
}

class RecordingRoundTrip : public testing::TestWithParam<FaultCase>
{
};

// Poll n of history as pexa-capture's line n gave it.
void expectThePoll(const HistorySource& history, std::size_t n,
                   const std::vector<QJsonObject>& lines)
{
    const QJsonObject& line = lines[n];
    const HeldPoll& poll = history.poll(n);
    const QJsonObject frame = line["frame"].toObject();
    const QJsonArray samples = frame["samples"].toArray();
    ASSERT_EQ(poll.frame().size(), static_cast<std::size_t>(frame["length"].toInt()))
        << "poll " << n;
    for (std::size_t i = 0; i < poll.frame().size(); ++i)
        ASSERT_EQ(poll.frame()[i], samples.at(static_cast<qsizetype>(i)).toInt())
            << "poll " << n << " sample " << i;
    const QJsonObject endings = line["endings"].toObject();
    EXPECT_EQ(endingName(poll.frameEnding()), endings["frame"].toString()) << "poll " << n;
    const QJsonObject registers = line["registers"].toObject();
    for (std::size_t row = 0; row < protocol::kPollTable.size(); ++row) {
        const QString reg = QString::number(protocol::kPollTable.at(row).reg);
        const auto byte = poll.registerByte(row);
        EXPECT_EQ(byte ? QJsonValue(*byte) : QJsonValue(), registers[reg])
            << "poll " << n << " register " << reg.toStdString();
        EXPECT_EQ(endingName(poll.registerEnding(row)), endings[reg].toString())
            << "poll " << n << " register " << reg.toStdString();
    }
    EXPECT_NEAR(static_cast<double>(poll.duration().count()), line["duration_us"].toDouble(), 1000)
        << "poll " << n;
    if (n > 0) {
        const auto apart = poll.started() - history.poll(n - 1).started();
        EXPECT_NEAR(static_cast<double>(duration_cast<microseconds>(apart).count()),
                    line["time_us"].toDouble() - lines[n - 1]["time_us"].toDouble(), 1000)
            << "poll " << n;
    }
}

// pexa-capture polls a simulator in one of its fault modes, writing its
// JSON Lines and recording the line: the recording opened, and the JSON
// Lines opened as a recording, give each poll
// as pexa-capture saw it, its frame, registers and endings, and its
// duration and its distance from the poll before within 1 ms. (Out of step
// is left out: the log holds what each read took, not what was waiting
// before the request.)
TEST_P(RecordingRoundTrip, GivesEachPollAsPexaCaptureSawIt)
{
    const auto& c = GetParam();
    const ScratchFolder folder;
    const std::string record = folder / "wire.log";
    std::string output;
    {
        SimulatedDevice device(c.options);
        sim::ChildProcess capture(PEXA_CAPTURE_EXECUTABLE,
                                  {"--quiet", "--polls", std::to_string(c.polls), "--record",
                                   record, device.slavePath()});
        output = capture.readAll();
        ASSERT_EQ(capture.wait(30s), 0);
    }
    const auto lines = pollLines(output);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.polls)) << output;

    // The JSON Lines opened too, as the history's export writes the same.
    const std::string run = folder / "run.jsonl";
    {
        std::ofstream out(run);
        out << output;
    }
    for (const std::string& file : {record, run}) {
        SCOPED_TRACE(file);
        RecordingHistory history(file, system_clock::time_point{});
        history.waitUntilRead();
        ASSERT_EQ(history.progress().state, RecordingHistory::State::Done)
            << history.progress().fault;
        ASSERT_EQ(history.endPoll(), lines.size());
        for (std::size_t n = 0; n < lines.size(); ++n)
            expectThePoll(history, n, lines);
        if (file == run) {
            const QJsonObject& last = lines.back();
            const HeldPoll& poll = history.poll(lines.size() - 1);
            EXPECT_EQ(poll.outOfStep, last["out_of_step"].toBool());
            EXPECT_EQ(poll.started().time_since_epoch(), microseconds(last["time_us"].toInteger()));
            EXPECT_EQ(
                QDateTime::fromMSecsSinceEpoch(
                    duration_cast<milliseconds>(poll.wallStarted().time_since_epoch()).count(),
                    QTimeZone::utc())
                    .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")),
                last["wall_time"].toString().left(23) + u'Z');
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RecordingHistory, RecordingRoundTrip,
                         testing::Values(FaultCase{"Whole", {}, 20},
                                         FaultCase{"ShortFrames", shortFrames(), 3},
                                         FaultCase{"ExtraBytes", extraBytes(), 10},
                                         FaultCase{"Garbage", garbage(), 10},
                                         FaultCase{"Dribble", dribble(), 5}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace pexa::test
