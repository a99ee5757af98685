// SPDX-License-Identifier: MIT
// The window on a small screen: long status texts never widen it, and at its
// minimum size every value field still shows its widest value whole.

#include "protocol/DeviceProtocol.h"
#include "support/PtyPair.h"
#include "support/Scratch.h"
#include "support/ScriptedDevice.h"
#include "support/TestWindow.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

using namespace pexa;
using namespace pexa::test;

namespace {

// A path of exactly length characters in folder, as long as a
// /dev/serial/by-id/ link of a USB adapter is (about 95).
std::string pathOfLength(const std::filesystem::path& folder, std::size_t length)
{
    std::string path = (folder / "usb-FTDI_FT232R_USB_UART_A9005aSo-if00-port0").string();
    path.resize(length, 'x');
    return path;
}

void settle(TestWindow& window)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window.window().layout()->activate();
}

// The warnings Qt gives about widgets (a size it cannot take, say) while
// this lives; one at a time.
class WidgetWarnings
{
public:
    WidgetWarnings() : m_previous(qInstallMessageHandler(&WidgetWarnings::take)) {}
    ~WidgetWarnings() { qInstallMessageHandler(m_previous); }
    WidgetWarnings(const WidgetWarnings&) = delete;
    WidgetWarnings& operator=(const WidgetWarnings&) = delete;

    static QStringList seen() { return s_seen; }

private:
    static void take(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message)
    {
        if (type == QtWarningMsg && message.startsWith(QStringLiteral("QWidget::")))
            s_seen << message;
    }

    static inline QStringList s_seen;
    QtMessageHandler m_previous;
};

// The tool tip a pointer resting on the widget brings up, as plain text.
QString toolTipShown(QWidget& widget)
{
    QHelpEvent rest(QEvent::ToolTip, widget.rect().center(),
                    widget.mapToGlobal(widget.rect().center()));
    QCoreApplication::sendEvent(&widget, &rest);
    QTextDocument tip;
    tip.setHtml(QToolTip::text());
    QToolTip::hideText();
    return tip.toPlainText();
}

TEST(StatusBarFitTest, LongTextsElideInsteadOfWideningTheWindow)
{
    ScratchFolder folder;
    PtyPair pty;
    // A freshly plugged adapter's line is cooked: the not-raw warning shows too.
    termios cooked = pty.settings();
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_iflag |= ICRNL | IXON;
    pty.setSettings(cooked);
    const std::string link = pathOfLength(folder.path(), 95);
    std::filesystem::create_symlink(pty.slavePath(), link);

    const WidgetWarnings warnings;
    TestWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
    settle(window);
    const int width = window.window().width();
    const QSize minimum = window.window().minimumSizeHint();

    struct Case
    {
        const char* what;
        std::string path;
        QString status;
    };
    const std::string missing = pathOfLength(folder.path() / "gone", 95);
    const std::string overlong = pathOfLength(folder.path(), 5000);
    for (const Case& c :
         {Case{"a missing 95-character path", missing,
               QStringLiteral("couldn't open %1: No such file or directory")},
          Case{"a 5,000-character path", overlong,
               QStringLiteral("couldn't open %1: File name too long")},
          Case{"a held 95-character link", link, QStringLiteral("%1 · 57600 baud")}}) {
        SCOPED_TRACE(c.what);
        window.setDevicePath(QString::fromStdString(c.path));
        window.click("openButton");
        settle(window);
        auto* label = window.widget<QLabel>("linkStatusLabel");
        const QString whole = c.status.arg(QString::fromStdString(c.path));
        EXPECT_EQ(label->text(), whole);
        EXPECT_EQ(window.window().width(), width);
        EXPECT_EQ(window.window().minimumSizeHint(), minimum);
        EXPECT_LE(label->width(), window.window().width());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), whole)
            << "a screen reader reads the whole text";
        EXPECT_TRUE(toolTipShown(*label).contains(whole))
            << toolTipShown(*label).left(200).toStdString();
    }
    auto* notRaw = window.widget<QLabel>("lineNotRawLabel");
    EXPECT_TRUE(notRaw->isVisible());

    // At the window's narrowest the counts give way as well: cut short
    // before the warning beside them, and whole in their tip.
    auto* health = window.widget<QLabel>("linkHealthLabel");
    ASSERT_TRUE(health->text().startsWith(QStringLiteral("polls 0 · frames 0")))
        << health->text().toStdString();
    window.window().resize(minimum);
    settle(window);
    EXPECT_EQ(window.window().width(), minimum.width());
    EXPECT_LT(health->geometry().right(), notRaw->geometry().left());
    EXPECT_TRUE(toolTipShown(*health).contains(health->text()))
        << toolTipShown(*health).toStdString();
    // However narrow, the warning still says what it warns of.
    const int warningStart =
        notRaw->fontMetrics().horizontalAdvance(QStringLiteral("line not raw…"));
    EXPECT_GE(notRaw->contentsRect().width(), warningStart);

    // Wide enough for every text again, the counts show whole once more.
    window.window().resize(2400, window.window().height());
    settle(window);
    EXPECT_FALSE(toolTipShown(*health).contains(health->text()))
        << toolTipShown(*health).toStdString();
    EXPECT_GE(notRaw->contentsRect().width(), warningStart);
    EXPECT_TRUE(WidgetWarnings::seen().isEmpty())
        << "sizes Qt had to refuse: " << WidgetWarnings::seen().join(u'\n').toStdString();
}

// The field's text, laid out as it shows, starts and ends inside its frame:
// a line edit too narrow for its text scrolls it, cutting off one end.
bool showsWhole(QLineEdit& field)
{
    field.setCursorPosition(0);
    field.grab(); // a paint lays the text out where it shows
    const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field);
    const int start = field.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const int end = start + field.fontMetrics().horizontalAdvance(field.text());
    return start >= frame && end <= field.width() - frame;
}

TEST(ValueFieldFitTest, AtTheWindowsMinimumSizeEveryValueShowsWhole)
{
    TestWindow window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.window()));
    window.window().resize(window.window().minimumSizeHint());
    settle(window);
    // Each value as the window shows it: the idents through Get from a
    // device whose registers 0 and 1 give it, Polls/s through the meter.
    std::atomic<std::uint8_t> ident = 0;
    ScriptedDevice device([&](std::uint8_t request) {
        return request == protocol::kFrameRequest ? Bytes(protocol::kFrameSize)
                                                  : Bytes{ident.load()};
    });
    window.setDevicePath(QString::fromStdString(device.path()));
    QStringList cut;
    const auto check = [&](const char* name) {
        auto* field = window.widget<QLineEdit>(name);
        if (!showsWhole(*field))
            cut << QStringLiteral("%1 at %2 px: %3")
                       .arg(name)
                       .arg(field->width())
                       .arg(field->text());
    };
    for (int value = 0; value < 256; ++value) {
        ident = static_cast<std::uint8_t>(value);
        window.click("getButton");
        check("myText1");
        check("myText2");
    }

    // Polls/s: the 0.05 s timer's 20 a second and more, to 99.9. Every
    // tick counts, so as many polls as the widest rate's tenths close one
    // window on it.
    auto* pollRate = window.widget<QLineEdit>("myText3");
    int widest = 0;
    for (int tenths = 0; tenths < 1000; ++tenths) {
        const QString shown = QString::number(tenths / 10.0, 'f', 1);
        if (pollRate->fontMetrics().horizontalAdvance(shown) >
            pollRate->fontMetrics().horizontalAdvance(QString::number(widest / 10.0, 'f', 1)))
            widest = tenths;
    }
    window.setDevicePath(QStringLiteral("/nonexistent/pexa-device"));
    window.clock.advance(10.0);
    window.click("pollOnceButton"); // closes the window that began at start-up
    for (int poll = 1; poll < widest; ++poll)
        window.click("pollOnceButton");
    window.clock.advance(10.0);
    window.click("pollOnceButton");
    ASSERT_EQ(pollRate->text(), QString::number(widest / 10.0, 'f', 1));
    check("myText3");
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " values cut, such as "
                               << cut.value(0).toStdString();
}

} // namespace
