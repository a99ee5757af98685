// SPDX-License-Identifier: MIT
// A console to read: fixed pitch, no wrapping, emptied on request, the
// part of the window that grows, and what a blocking step waits on shown
// before it.

#include "support/PtyPair.h"
#include "support/TestWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFontInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

class ConsolePaneTest : public ::testing::Test
{
protected:
    QPlainTextEdit& console() { return *window.widget<QPlainTextEdit>("outputTextView"); }
    void fill()
    {
        // A device list: a long by-id path must stay on its line.
        window.setDevicePath(QStringLiteral("/dev/serial/by-id/") + QString(200, u'x'));
        window.click("openButton");
        ASSERT_FALSE(window.console().isEmpty());
    }
    TestWindow window;
};

TEST_F(ConsolePaneTest, ShowsFixedPitchWithoutWrapping)
{
    fill();
    EXPECT_TRUE(QFontInfo(console().font()).fixedPitch())
        << console().font().family().toStdString();
    for (QTextBlock block = console().document()->begin(); block.isValid(); block = block.next())
        EXPECT_LE(block.layout()->lineCount(), 1) << block.text().toStdString();
}

TEST_F(ConsolePaneTest, ClearEmptiesItFromTheButtonAndTheContextMenu)
{
    fill();
    window.click("clearConsoleButton");
    EXPECT_EQ(window.console(), QString());

    fill();
    // The context menu runs its own loop: pick Clear once it is up.
    QString offered;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            offered += action->text() + u' ';
            if (action->text().remove(u'&') == QStringLiteral("Clear"))
                action->trigger();
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            console().viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(console().viewport(), &event);
    EXPECT_EQ(window.console(), QString()) << "menu: " << offered.toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("Copy"))) << "the standard entries stay";
}

TEST_F(ConsolePaneTest, TakesTheExtraHeightWhenTheWindowGrows)
{
    QWidget& top = window.window();
    top.resize(900, 700);
    QApplication::processEvents();
    const int before = console().height();
    top.resize(900, 1000);
    QApplication::processEvents();
    EXPECT_GE(console().height() - before, 290);
}

// The console's text at each paint of its page.
class PaintedTexts : public QObject
{
public:
    explicit PaintedTexts(const TestWindow& window) : m_window(window)
    {
        m_window.widget<QPlainTextEdit>("outputTextView")->viewport()->installEventFilter(this);
    }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts.push_back(m_window.console());
        return false;
    }

private:
    const TestWindow& m_window;
};

// An open blocks the window for as long as the device takes: the line that
// says what it waits on is painted before it starts, not with the next pass
// of the event loop.
TEST_F(ConsolePaneTest, PaintsTheOpenAttemptBeforeTheOpen)
{
    const PtyPair pty;
    window.setDevicePath(QString::fromStdString(pty.slavePath()));
    QCoreApplication::processEvents(); // nothing left to paint
    PaintedTexts painted(window);
    window.click("openButton");
    ASSERT_FALSE(painted.texts.empty()) << "nothing painted while the open ran";
    EXPECT_EQ(painted.texts.front(), QStringLiteral("attempting to open port\r"));
}

} // namespace
