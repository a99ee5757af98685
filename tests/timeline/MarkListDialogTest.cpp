// SPDX-License-Identifier: MIT
// The list of the marks: what its rows show, that it follows the marks as
// they come and go, and that Enter and a double-click ask for a mark's poll.

#include "timeline/MarkListDialog.h"
#include "core/HistoryMarks.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"
#include "protocol/DeviceProtocol.h"
#include "support/QtPrinting.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

using namespace pexa;
using namespace std::chrono_literals;

namespace {

// 2027-01-03 14:03:07.250 UTC, on both clocks' terms.
const auto kStart = std::chrono::steady_clock::time_point(1000s);
const auto kWallStart = std::chrono::system_clock::time_point(1'798'984'987'250ms);

PollRecord pollAt(std::chrono::milliseconds offset, std::size_t frameBytes)
{
    PollRecord record;
    record.started = kStart + offset;
    record.duration = 40ms;
    record.frame.assign(frameBytes, 0);
    record.frameEnding =
        frameBytes == protocol::kFrameSize ? IoEnding::Complete : IoEnding::TimedOut;
    for (RegisterReading& reading : record.registers)
        reading.ending = IoEnding::Complete;
    return record;
}

LinkEvent hangUpAt(std::chrono::milliseconds offset, std::string path)
{
    return {.kind = LinkEvent::Kind::HungUp,
            .at = kStart + offset,
            .wallAt = kWallStart + offset,
            .path = std::move(path),
            .reason = {}};
}

// A row as the list shows it, its columns joined by " | ".
std::vector<QString> rows(const QTreeView& list)
{
    std::vector<QString> shown;
    const QAbstractItemModel& model = *list.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList columns;
        for (int column = 0; column < model.columnCount(); ++column)
            columns << model.index(row, column).data().toString();
        shown.push_back(columns.join(QStringLiteral(" | ")));
    }
    return shown;
}

class MarkList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        history.pollDone(pollAt(0ms, protocol::kFrameSize));
        history.pollDone(pollAt(50ms, 142));
        history.linkEvent(hangUpAt(120ms, "/dev/tty\x1b"
                                          "USB0"));
        history.pollDone(pollAt(150ms, 0));
        marks.catchUp();
        dialog.marksCaughtUp();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ASSERT_NE(list, nullptr);
    }

    PollHistory history{1s};
    HistoryMarks marks{history};
    timeline::MarkListDialog dialog{marks};
    QTreeView* list = dialog.findChild<QTreeView*>(QStringLiteral("markList"));
    QSignalSpy chosen{&dialog, &timeline::MarkListDialog::chosen};
};

TEST_F(MarkList, ShowsEachMarksKindTimeAndPrintableDetail)
{
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.accessibleName(), QStringLiteral("History marks"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Marks"));
    // The poll times are the wall clock's when they were fed; only the
    // event's is made up here.
    const std::vector<QString> shown = rows(*list);
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("short frame | "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" | 142 of 256 bytes"))) << shown[0].toStdString();
    EXPECT_EQ(shown[1], QStringLiteral("hang-up | 14:03:07.370 | /dev/tty\\x1bUSB0"));
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral(" | 0 of 256 bytes"))) << shown[2].toStdString();
}

// How a mark is chosen: the poll it asks for.
struct Choice
{
    const char* name;
    int row;
    std::function<void(QTreeView&, int row)> choose;
    std::uint64_t poll;
};

void PrintTo(const Choice& choice, std::ostream* out)
{
    *out << choice.name;
}

class MarkChoices : public MarkList, public ::testing::WithParamInterface<Choice>
{
};

TEST_P(MarkChoices, AskForTheMarksPollAndLeaveTheListOpen)
{
    list->setFocus();
    GetParam().choose(*list, GetParam().row);

    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<std::uint64_t>(), GetParam().poll);
    EXPECT_TRUE(dialog.isVisible());
}

void enterOn(QTreeView& list, int row)
{
    list.setCurrentIndex(list.model()->index(row, 0));
    QTest::keyClick(&list, Qt::Key_Return);
}

void keyDownThenEnter(QTreeView& list, int row)
{
    list.setCurrentIndex(list.model()->index(0, 0));
    for (int i = 0; i < row; ++i)
        QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Enter);
}

void doubleClickOn(QTreeView& list, int row)
{
    const QRect cell = list.visualRect(list.model()->index(row, 2));
    // As a hand's double-click comes: a click, then the second press as
    // a double-click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

INSTANTIATE_TEST_SUITE_P(Ways, MarkChoices,
                         ::testing::Values(Choice{"Return", 0, enterOn, 1},
                                           Choice{"ArrowsAndEnter", 1, keyDownThenEnter, 2},
                                           Choice{"DoubleClick", 2, doubleClickOn, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarkList, FollowsTheMarksAsTheyComeAndGoKeepingTheChosenRow)
{
    list->setCurrentIndex(list->model()->index(2, 0));
    // Enough polls, short all, that the first two go: the short frame and
    // the hang-up before the third.
    for (std::uint64_t n = 4; n < history.capacity() + 3; ++n)
        history.pollDone(pollAt(std::chrono::milliseconds(50 * n), 10));
    marks.catchUp();
    dialog.marksCaughtUp();

    const std::vector<QString> shown = rows(*list);
    ASSERT_EQ(shown.size(), marks.all().size());
    EXPECT_TRUE(shown.front().endsWith(QStringLiteral(" | 0 of 256 bytes")))
        << shown.front().toStdString();
    EXPECT_TRUE(shown.back().endsWith(QStringLiteral(" | 10 of 256 bytes")))
        << shown.back().toStdString();
    EXPECT_EQ(list->currentIndex().row(), 0);
}

TEST_F(MarkList, EscapeClosesIt)
{
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
