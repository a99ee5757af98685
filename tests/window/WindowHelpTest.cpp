// SPDX-License-Identifier: MIT
// What the window tells and offers beyond its controls: tool tips, menus,
// the keyboard quit and the About box.

#include "support/TestWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// Checks the help and menus of a freshly built TestWindow, with each test making its own window.
// Widgets and actions are looked up by object name, so renaming one in the window breaks the test
// that asks for it. This first test instead walks over all child widgets, picks out the controls
// by type and collects those without a tool tip, so that one failure names them all. It also sets
// a lower bound on the controls found, since a walk that matched nothing would otherwise pass.
TEST(ToolTipTest, EveryControlSaysWhatItDoes)
{
    TestWindow window;
    QStringList without;
    int controls = 0;
    for (QWidget* widget : window.window().findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<QLineEdit*>(widget) != nullptr ||
                             qobject_cast<QSlider*>(widget) != nullptr ||
                             qobject_cast<QProgressBar*>(widget) != nullptr ||
                             qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
                             widget->inherits("pexa::IndicatorLamp") ||
                             widget->inherits("pexa::PexaView");
        // Qt's own parts (scroll bars' buttons, the completer's popup) aside.
        if (!control || widget->objectName().isEmpty() ||
            widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        ++controls;
        if (widget->toolTip().isEmpty())
            without << widget->objectName();
    }
    EXPECT_GE(controls, 24);
    EXPECT_TRUE(without.isEmpty()) << without.join(u' ').toStdString();
}

// Ties each indicator's tip to the register it stands for. The mask in a tip is 1 shifted left by
// the bit: bit 7 gives 0x80, bit 4 gives 0x10 and bit 2 gives 0x04. Only a part of the tip is
// compared, so the wording around it can change freely.
TEST(ToolTipTest, IndicatorsNameTheirRegisterAndBit)
{
    TestWindow window;
    struct Case
    {
        const char* name;
        const char* says;
    };
    for (const Case c :
         {Case{"myBut1", "bit 7 (mask 0x80) of register 2"},
          Case{"myBut2", "bit 2 (mask 0x04) of register 2"},
          Case{"myBut3", "bit 4 (mask 0x10) of register 2"}, Case{"myXSlider", "Register 3"},
          Case{"myYSlider", "Register 4"}, Case{"myXLevel", "Register 5"},
          Case{"myYLevel", "Register 6"}, Case{"myZLevel", "Registers 14 (low byte) and 15"}}) {
        const QString tip = window.widget<QWidget>(c.name)->toolTip();
        EXPECT_TRUE(tip.contains(QLatin1String(c.says))) << c.name << ": " << tip.toStdString();
    }
}

TEST(MenuTest, FileEditViewDeviceAndHelpHoldTheirActions)
{
    TestWindow window;
    auto* bar = window.window().menuBar();
    QStringList titles;
    for (QAction* menu : bar->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Device", "&Help"}));
    struct Case
    {
        const char* menu;
        const char* action;
        const char* text;
    };
    for (const Case c : {Case{"menuFile", "actionQuit", "&Quit"},
                         Case{"menuFile", "actionExportHistory", "&Export history…"},
                         Case{"menuView", "actionShowHistory", "&History"},
                         Case{"menuView", "actionClearHistory", "&Clear history"},
                         Case{"menuDevice", "actionMakeLineRaw", "Make line &raw"},
                         Case{"menuDevice", "actionMakeLineFast", "Make line &fast"},
                         Case{"menuHelp", "actionAbout", "&About pexa"}}) {
        auto* action = window.widget<QAction>(c.action);
        ASSERT_NE(action, nullptr) << c.action;
        EXPECT_TRUE(window.widget<QMenu>(c.menu)->actions().contains(action)) << c.action;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(window.widget<QAction>("actionQuit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST(MenuTest, CtrlQClosesTheWindowAndLetsTheDeviceGo)
{
    TestWindow window;
    window.window().activateWindow();
    // Qt matches a window's shortcuts only while that window is active, so the key press has to
    // wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window()));
    QTest::keyClick(&window.window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.window().isVisible());
}

TEST(MenuTest, AboutNamesTheVersionTheLicenceAndWhatPexaIs)
{
    TestWindow window;
    window.widget<QAction>("actionAbout")->trigger();
    QMessageBox* box = nullptr;
    // Looks the box up anew on each try, since it may not exist or be visible straight after the
    // trigger. When the wait succeeds, box points to the visible message box and the checks below
    // can use it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        box = window.widget<QMessageBox>("aboutBox");
        return box && box->isVisible();
    }));
    EXPECT_EQ(box->windowTitle(), "About pexa");
    const QString text = box->text();
    // The version is a macro holding a string literal, joined to "pexa " at compile time.
    EXPECT_TRUE(text.contains(QStringLiteral("pexa " PEXA_EXPECTED_VERSION))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MIT"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("serial"))) << text.toStdString();
    box->close();
}

} // namespace
