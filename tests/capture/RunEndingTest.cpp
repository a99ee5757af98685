// SPDX-License-Identifier: MIT
// pexa-capture run against a scripted device, for how a run ends: a poll
// that a quit signal cuts short is no poll of the link's, and a recording
// cut off mid-run is a run whose rig did not get all it asked for.

#include "CaptureFixtures.h"
#include "protocol/DeviceProtocol.h"
#include "support/FileSizeLimit.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

// Answers every request; the frames only up to a count, then nothing: the
// poll after them waits in its read.
class FramesUpTo
{
public:
    explicit FramesUpTo(int frames)
        : m_device([this, frames](std::uint8_t request) {
              if (request != protocol::kFrameRequest)
                  return Bytes{0};
              return ++m_asked <= frames ? Bytes(protocol::kFrameSize, 3) : Bytes{};
          })
    {
    }
    const std::string& path() const { return m_device.path(); }
    int framesAsked() const { return m_asked.load(); }

private:
    std::atomic<int> m_asked{0};
    ScriptedDevice m_device; // after what its script uses
};

std::vector<std::string> lines(const QByteArray& text)
{
    std::vector<std::string> split;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            split.push_back(line.toStdString());
    return split;
}

QJsonObject summaryOf(const std::vector<std::string>& lines)
{
    return lines.empty()
               ? QJsonObject()
               : QJsonDocument::fromJson(QByteArray::fromStdString(lines.back())).object();
}

// The first field of every event of one name in a wire log ("3" of "5012
// poll 3").
std::vector<std::string> recorded(const std::filesystem::path& log, std::string_view name)
{
    std::vector<std::string> found;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string time;
        std::string event;
        std::string first;
        if (fields >> time >> event >> first && event == name)
            found.push_back(first);
    }
    return found;
}

// pexa-capture with rig checks that a fourth poll waiting for its frame
// would fail, recording into record, and then any further arguments.
void startCapture(QProcess& capture, const FramesUpTo& device, const std::string& record,
                  const QStringList& more = {})
{
    capture.start(QStringLiteral(PEXA_CAPTURE_EXECUTABLE),
                  QStringList{QStringLiteral("--quiet"), QStringLiteral("--max-short"),
                              QStringLiteral("0"), QStringLiteral("--max-timeouts"),
                              QStringLiteral("0"), QStringLiteral("--max-lost"),
                              QStringLiteral("0"), QStringLiteral("--record"),
                              QString::fromStdString(record)} +
                      more + QStringList{QString::fromStdString(device.path())});
}

// The run ended in its fourth poll's frame read: three whole polls and the
// summary written, that poll neither written, counted nor ended in the
// recording, which holds its bytes as they crossed the line.
void expectTheFourthPollLeftOut(QProcess& capture, const std::string& record)
{
    EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(capture.exitCode(), 0) << capture.readAllStandardError().toStdString();
    const QByteArray out = capture.readAllStandardOutput();
    const std::vector<std::string> written = lines(out);
    ASSERT_EQ(written.size(), 4U) << "three polls and the summary";
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_NE(written[n].find(R"("endings":{"frame":"complete")"), std::string::npos)
            << written[n];
    const QJsonObject summary = summaryOf(written);
    EXPECT_EQ(summary["polls"].toInt(), 3);
    EXPECT_EQ(summary["verdict"].toString(), "pass");
    EXPECT_EQ(schemaErrors(out.toStdString()), "");
    EXPECT_EQ(recorded(record, "poll"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(recorded(record, "poll-end"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(RunEndingTest, APollCutShortByAQuitSignalIsLeftOutOfTheOutputAndTheCounts)
{
    FramesUpTo device(3);
    const ScratchFolder folder;
    const std::string record = folder / "wire.log";
    QProcess capture;
    startCapture(capture, device, record);
    for (QDeadlineTimer deadline(30000); device.framesAsked() < 4 && !deadline.hasExpired();)
        capture.waitForFinished(5);
    ASSERT_EQ(device.framesAsked(), 4) << "the fourth poll waits for its frame";
    capture.terminate();
    ASSERT_TRUE(capture.waitForFinished(10000));
    expectTheFourthPollLeftOut(capture, record);
}

// Three polls take about 0.15 s, and the fourth's frame read lasts 1 s:
// the asked time comes in the middle of it.
TEST(RunEndingTest, APollInFlightAtTheAskedTimeIsCutShortAsByAQuitSignal)
{
    FramesUpTo device(3);
    const ScratchFolder folder;
    const std::string record = folder / "wire.log";
    QProcess capture;
    QElapsedTimer took;
    took.start();
    startCapture(capture, device, record, {QStringLiteral("--seconds"), QStringLiteral("0.6")});
    ASSERT_TRUE(capture.waitForFinished(30000));
    std::printf("--seconds 0.6 ended after %lld ms\n", static_cast<long long>(took.elapsed()));
    ASSERT_EQ(device.framesAsked(), 4) << "the fourth poll was under way at the asked time";
    expectTheFourthPollLeftOut(capture, record);
}

TEST(RunEndingTest, ARecordingCutOffMidRunEndsItWithStatusTwo)
{
    FramesUpTo device(1000);
    const ScratchFolder folder;
    const std::string record = folder / "wire.log";
    QProcess capture;
    {
        // Room for the first lines and a few polls; the lines go to a pipe,
        // which no limit stops.
        const FileSizeLimit limit(8192);
        capture.start(QStringLiteral(PEXA_CAPTURE_EXECUTABLE),
                      {QStringLiteral("--quiet"), QStringLiteral("--polls"), QStringLiteral("30"),
                       QStringLiteral("--record"), QString::fromStdString(record),
                       QString::fromStdString(device.path())});
        ASSERT_TRUE(capture.waitForStarted());
    }
    ASSERT_TRUE(capture.waitForFinished(30000));

    EXPECT_EQ(capture.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(capture.exitCode(), 2);
    const std::string said = capture.readAllStandardError().toStdString();
    EXPECT_NE(said.find("stopped recording the wire log to " + record + ": File too large\n"),
              std::string::npos)
        << said;
    const QJsonObject summary = summaryOf(lines(capture.readAllStandardOutput()));
    EXPECT_EQ(summary["polls"].toInt(), 30) << "polling goes on";
    EXPECT_EQ(summary["exit_status"].toInt(), 2);
    const auto ended = recorded(record, "poll-end");
    EXPECT_FALSE(ended.empty());
    EXPECT_LT(ended.size(), 30U) << "the recording was cut off";
}

} // namespace
