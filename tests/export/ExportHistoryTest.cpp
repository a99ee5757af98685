// SPDX-License-Identifier: MIT
// File ▸ Export history… in the window: the polls between cursors A and B,
// or all of them, in the file the operator names, as CSV or JSON Lines;
// whole or not at all, with the reason shown when the file cannot be
// written. The polls come from a device played on a pty whose every frame
// and register byte say which poll they belong to.

#include "SavedFiles.h"
#include "core/HistoryCursors.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/PollTable.h"
#include "support/DroppedCapabilities.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinting.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace pexa;
using namespace pexa::test;

namespace {

constexpr int kPolls = 6;

// What a row or line of the file says of its poll.
struct Exported
{
    int sequence;
    long long timeUs;
    int firstSample; // the poll it came from, as the device numbered it
};

// The rows under the CSV header: sequence, time_us, frame_length, a cell
// for each register of the poll, then the samples.
std::vector<Exported> csvRows(const QByteArray& contents)
{
    constexpr auto kFirstSample = 3 + static_cast<qsizetype>(protocol::kPollRegisters.size());
    std::vector<Exported> rows;
    QList<QByteArray> lines = contents.split('\n');
    EXPECT_TRUE(lines.front().startsWith("sequence,time_us,frame_length,reg2,"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> cells = lines[i].split(',');
        rows.push_back({cells[0].toInt(), cells[1].toLongLong(), cells[kFirstSample].toInt()});
    }
    return rows;
}

std::vector<Exported> jsonRows(const QByteArray& contents)
{
    std::vector<Exported> rows;
    for (const QByteArray& line : contents.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject poll = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(poll["type"].toString(), "poll");
        rows.push_back({poll["sequence"].toInt(),
                        static_cast<long long>(poll["time_us"].toDouble(-1)),
                        poll["frame"]["samples"][0].toInt(-1)});
    }
    return rows;
}

class ExportHistoryTest : public ::testing::Test
{
protected:
    ExportHistoryTest()
        : device([this](std::uint8_t request) {
              if (request == protocol::kFrameRequest)
                  return Bytes(protocol::kFrameSize, static_cast<std::uint8_t>(++framesSent));
              return Bytes{request};
          })
    {
    }

    void poll(int times)
    {
        window.setDevicePath(QString::fromStdString(device.path()));
        for (int i = 0; i < times; ++i)
            window.click("pollOnceButton");
        ASSERT_EQ(window.history.endPoll() - window.history.firstPoll(),
                  static_cast<std::uint64_t>(times));
    }

    // The cursors at polls numbered from the first, as the timeline sets them.
    void setCursors(std::optional<int> a, std::optional<int> b)
    {
        auto* cursors = window.window().findChild<HistoryCursors*>();
        ASSERT_NE(cursors, nullptr) << "the window has no history cursors";
        const std::uint64_t first = window.history.firstPoll();
        if (a)
            cursors->setA(first + static_cast<std::uint64_t>(*a));
        if (b)
            cursors->setB(first + static_cast<std::uint64_t>(*b));
    }

    void exportHistory() { window.widget<QAction>("actionExportHistory")->trigger(); }

    std::atomic<int> framesSent{0}; // before the device that counts them
    ScriptedDevice device;
    const ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    std::filesystem::path target = folder / "history.csv";
    std::vector<QString> asked; // titles of the file dialogs that would have opened
    TestWindow window{kQuickReadTimeout,
                      [this](const QString& title, const QString&, const QString&) {
                          asked.push_back(title);
                          return QString::fromStdString(target.string());
                      }};
};

struct SpanCase
{
    const char* name;
    const char* file;
    std::optional<int> a; // polls from the first; unset: none there
    std::optional<int> b;
    std::vector<int> polls; // the device's numbers of the polls exported, 1 the first
};

class ExportSpanTest : public ExportHistoryTest, public ::testing::WithParamInterface<SpanCase>
{
};

TEST_P(ExportSpanTest, WritesThePollsFromAToBCountedFromTheFirst)
{
    const SpanCase& span = GetParam();
    poll(kPolls);
    setCursors(span.a, span.b);
    target = folder / span.file;
    MessageBoxCatcher messages;
    exportHistory();

    ASSERT_EQ(asked, std::vector<QString>{"Export history"});
    EXPECT_TRUE(messages.shown().empty()) << messages.shown().front().text.toStdString();
    const QByteArray contents = contentsOf(target);
    const bool csv = QString::fromUtf8(span.file).endsWith(".csv", Qt::CaseInsensitive);
    const std::vector<Exported> rows = csv ? csvRows(contents) : jsonRows(contents);
    ASSERT_EQ(rows.size(), span.polls.size()) << contents.left(200).toStdString();
    long long before = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].sequence, static_cast<int>(i + 1));
        EXPECT_EQ(rows[i].firstSample, span.polls[i]) << "row " << i + 1;
        EXPECT_GT(rows[i].timeUs, before) << "row " << i + 1;
        before = rows[i].timeUs;
    }
    EXPECT_EQ(rows.front().timeUs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, ExportSpanTest,
    ::testing::Values(
        SpanCase{"allAsCsv", "history.csv", std::nullopt, std::nullopt, {1, 2, 3, 4, 5, 6}},
        SpanCase{"allAsJsonLines", "history.jsonl", std::nullopt, std::nullopt, {1, 2, 3, 4, 5, 6}},
        SpanCase{"aBeforeB", "ab.CSV", 1, 3, {2, 3, 4}},
        SpanCase{"bBeforeA", "ba.jsonl", 4, 2, {3, 4, 5}},
        SpanCase{"aAndBOnOnePoll", "one.csv", 5, 5, {6}},
        SpanCase{"onlyA", "a.csv", 2, std::nullopt, {1, 2, 3, 4, 5, 6}},
        SpanCase{"onlyB", "b.jsonl", std::nullopt, 0, {1, 2, 3, 4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnwritableCase
{
    const char* name;
    const char* target; // under the scratch folder
    const char* reason;
};

class UnwritableHistoryTest : public ExportHistoryTest,
                              public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritableHistoryTest, ShowsTheFileAndTheReasonAndLeavesWhatWasThere)
{
    const UnwritableCase& unwritable = GetParam();
    poll(kPolls);
    target = folder / unwritable.target;
    const QByteArray old("the file as it was before\n");
    std::filesystem::create_directory(folder / "folder");
    writeFile(folder / "old.csv", old);
    std::filesystem::create_directory(folder / "readonly");
    writeFile(folder / "readonly" / "old.jsonl", old);
    ASSERT_EQ(::chmod((folder / "readonly").c_str(), 0555), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const auto entries = [&] {
        return std::distance(std::filesystem::recursive_directory_iterator(folder),
                             std::filesystem::recursive_directory_iterator());
    };
    const auto before = entries();

    MessageBoxCatcher messages;
    {
        // A full disk, once a few polls are written; and as root, a folder
        // that is not ours to write.
        const FileSizeLimit limit(2048);
        const DroppedCapabilities asAnyone{CAP_DAC_OVERRIDE};
        exportHistory();
    }

    ASSERT_EQ(messages.shown().size(), 1U);
    EXPECT_EQ(messages.shown().front().text, QStringLiteral("Couldn't write %1: %2.")
                                                 .arg(QString::fromStdString(target.string()),
                                                      QString::fromUtf8(unwritable.reason)));
    EXPECT_EQ(messages.shown().front().informativeText,
              QStringLiteral("Nothing was written; a file already there is unchanged."));
    EXPECT_EQ(contentsOf(folder / "old.csv"), old);
    EXPECT_EQ(contentsOf(folder / "readonly" / "old.jsonl"), old);
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo")) << "a FIFO stays a FIFO";
    EXPECT_EQ(entries(), before) << "no partial or temporary file left behind";
    ::chmod((folder / "readonly").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableHistoryTest,
    ::testing::Values(UnwritableCase{"missingFolder", "missing/history.csv",
                                     "No such file or directory"},
                      UnwritableCase{"folder", "folder", "Filename refers to a directory"},
                      UnwritableCase{"fifo", "fifo", "Not a regular file"},
                      UnwritableCase{"readOnlyFolder", "readonly/old.jsonl", "Permission denied"},
                      UnwritableCase{"fullDisk", "old.csv", "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
