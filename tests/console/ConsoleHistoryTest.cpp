// SPDX-License-Identifier: MIT
// The console over a long run: bounded, and readable while messages come.

#include "support/QtPrinting.h"
#include "support/TestWindow.h"
#include "widgets/Controls.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

constexpr int kMaxLines = TextView::kMaxLines;

QString numberedLines(int first, int count)
{
    QString text;
    for (int i = first; i < first + count; ++i)
        text += QStringLiteral("line %1\r").arg(i);
    return text;
}

class ConsoleHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { window.setDevicePath(QStringLiteral("/nonexistent/pexa-console")); }

    QPlainTextEdit& view() { return *window.widget<QPlainTextEdit>("outputTextView"); }
    QScrollBar& bar() { return *view().verticalScrollBar(); }
    // Text as the core writes it, through the window's console adapter.
    void insert(const QString& text) { TextView(view()).append(text); }
    // Polls that fail to open the device: three console lines each, shown at
    // once, as with Run on and no device.
    void failedPolls(int count)
    {
        for (int i = 0; i < count; ++i)
            window.click("pollOnceButton");
        QCoreApplication::processEvents();
    }
    QString topLine() { return view().cursorForPosition(QPoint(0, 0)).block().text(); }
    // Whether the last message stands in the view.
    bool lastMessageShown()
    {
        const QTextBlock last = view().document()->lastBlock().previous();
        return last.text().startsWith(QStringLiteral("reason: ")) &&
               view().viewport()->rect().contains(view().cursorRect(QTextCursor(last)));
    }

    TestWindow window;
};

TEST_F(ConsoleHistoryTest, KeepsTheLastTenThousandLinesInOrder)
{
    insert(numberedLines(0, kMaxLines));
    // Pieces of one line, as the open failure is written, count once.
    insert(QStringLiteral("piece one, "));
    insert(QStringLiteral("piece two\r"));
    insert(numberedLines(kMaxLines, 300));

    EXPECT_EQ(window.console(), numberedLines(301, kMaxLines - 301) +
                                    QStringLiteral("piece one, piece two\r") +
                                    numberedLines(kMaxLines, 300));
}

struct ReadingCase
{
    const char* name;
    int linesBefore;
};

void PrintTo(const ReadingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScrolledUpTest : public ConsoleHistoryTest, public ::testing::WithParamInterface<ReadingCase>
{
};

TEST_P(ScrolledUpTest, StaysOnTheTextBeingReadAndFollowsAgainFromTheEnd)
{
    insert(numberedLines(0, GetParam().linesBefore));
    QCoreApplication::processEvents();
    ASSERT_EQ(bar().value(), bar().maximum()) << "at the end while no one scrolls";

    bar().setValue(bar().maximum() / 3);
    const int position = bar().value();
    const QString reading = topLine();
    ASSERT_TRUE(reading.startsWith(QStringLiteral("line "))) << qPrintable(reading);
    failedPolls(400);
    EXPECT_EQ(topLine(), reading);
    EXPECT_FALSE(lastMessageShown());
    if (GetParam().linesBefore + 3 * 400 <= kMaxLines) {
        EXPECT_EQ(bar().value(), position) << "nothing dropped: the bar stands still";
    }

    bar().setValue(bar().maximum());
    failedPolls(5);
    EXPECT_EQ(bar().value(), bar().maximum());
    EXPECT_TRUE(lastMessageShown());
}

INSTANTIATE_TEST_SUITE_P(Console, ScrolledUpTest,
                         ::testing::Values(ReadingCase{"WhileUnderTheBound", 300},
                                           ReadingCase{"WhileTheOldestLinesGo", kMaxLines}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line wider than the console brings a horizontal scroll bar, which takes
// a line's height from the view once the text is in: standing at its end,
// the console still follows, and scrolled up it still stays.
struct WidthCase
{
    const char* name;
    int pathLength; // of the missing device, named in each failed open
    bool scrollsSideways;
};

void PrintTo(const WidthCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineWidthTest : public ConsoleHistoryTest, public ::testing::WithParamInterface<WidthCase>
{
};

TEST_P(LineWidthTest, FollowsFromTheEndAndStaysWhenScrolledUp)
{
    QString path = QStringLiteral("/nonexistent/pexa-console");
    path += QString(GetParam().pathLength - path.size(), u'x');
    window.setDevicePath(path);
    // A little taller than its least, the window's console shows a few lines
    // and has room for its horizontal scroll bar.
    QWidget& top = window.window();
    constexpr int kTallerThanLeast = 40;
    top.resize(top.width(), top.minimumSizeHint().height() + kTallerThanLeast);
    QCoreApplication::processEvents();

    for (int poll = 1; poll <= 4; ++poll) {
        failedPolls(1);
        EXPECT_TRUE(lastMessageShown())
            << "after poll " << poll << ": line " << bar().value() << " of " << bar().maximum();
    }

    EXPECT_EQ(view().horizontalScrollBar()->isVisible(), GetParam().scrollsSideways);

    bar().setValue(1);
    const QString reading = topLine();
    failedPolls(2);
    EXPECT_EQ(bar().value(), 1);
    EXPECT_EQ(topLine(), reading);
}

INSTANTIATE_TEST_SUITE_P(Console, LineWidthTest,
                         ::testing::Values(WidthCase{"NarrowerThanTheConsole", 40, false},
                                           WidthCase{"WiderThanTheConsole", 150, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
