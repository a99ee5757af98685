// SPDX-License-Identifier: MIT
// A console to read: fixed pitch, no wrapping, emptied on request, and the
// part of the window that grows.

#include "support/TestWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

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

} // namespace
