// SPDX-License-Identifier: MIT
#include "widgets/ConsoleActions.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace pexa {

void setUpConsole(QPlainTextEdit& console, QAbstractButton& clearButton)
{
    console.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // On a small screen the console is what gives way, down to two lines.
    constexpr int kFewestLines = 2;
    const auto margin = static_cast<int>(std::ceil(console.document()->documentMargin()));
    console.setMinimumHeight(kFewestLines * console.fontMetrics().lineSpacing() + 2 * margin +
                             2 * console.frameWidth());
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
