// SPDX-License-Identifier: MIT
#include "widgets/ConsoleActions.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace pexa {

namespace {
// Standing at the end, the console stays there whatever moves the end: a new
// line, and the horizontal scroll bar that a line wider than the console
// brings, which takes a line's height from the view after the text went in.
// Moved off the end, it stays where it was put.
void followTheEnd(QPlainTextEdit& console)
{
    QScrollBar* bar = console.verticalScrollBar();
    auto following = std::make_shared<bool>(bar->value() == bar->maximum());
    QObject::connect(bar, &QScrollBar::valueChanged, &console,
                     [bar, following](int value) { *following = value == bar->maximum(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, &console,
                     [bar, following](int /*minimum*/, int maximum) {
                         if (*following)
                             bar->setValue(maximum);
                     });
}
} // namespace

void setUpConsole(QPlainTextEdit& console, QAbstractButton& clearButton)
{
    console.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // On a small screen the console is what gives way, down to two lines.
    constexpr int kFewestLines = 2;
    const auto margin = static_cast<int>(std::ceil(console.document()->documentMargin()));
    console.setMinimumHeight(kFewestLines * console.fontMetrics().lineSpacing() + 2 * margin +
                             2 * console.frameWidth());
    followTheEnd(console);
    QObject::connect(&clearButton, &QAbstractButton::clicked, &console, &QPlainTextEdit::clear);
    console.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&console, &QWidget::customContextMenuRequested, &console,
                     [&console](const QPoint& where) {
                         std::unique_ptr<QMenu> menu(console.createStandardContextMenu(where));
                         menu->setObjectName(QStringLiteral("consoleContextMenu"));
                         menu->addSeparator();
                         menu->addAction(QObject::tr("C&lear"), &console, &QPlainTextEdit::clear)
                             ->setObjectName(QStringLiteral("actionClearConsole"));
                         menu->exec(console.viewport()->mapToGlobal(where));
                     });
}

} // namespace pexa
