// SPDX-License-Identifier: MIT
#include "platform/ConsoleActions.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>

#include <memory>

namespace pexa {

// Gives the console a fixed-pitch font and ties the button and a context menu built anew for each
// request to the same clear slot. The console is the receiver of both connections, so they end
// when it is destroyed.
void setUpConsole(QPlainTextEdit& console, QAbstractButton& clearButton)
{
    console.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QObject::connect(&clearButton, &QAbstractButton::clicked, &console, &QPlainTextEdit::clear);
    // Without this policy the widget never emits customContextMenuRequested.
    console.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&console, &QWidget::customContextMenuRequested, &console,
                     [&console](const QPoint& where) {
                         // The caller owns the standard menu; exec() blocks until it closes, so it
                         // outlives the choice.
                         std::unique_ptr<QMenu> menu(console.createStandardContextMenu(where));
                         menu->setObjectName(QStringLiteral("consoleContextMenu"));
                         menu->addSeparator();
                         menu->addAction(QObject::tr("C&lear"), &console, &QPlainTextEdit::clear)
                             ->setObjectName(QStringLiteral("actionClearConsole"));
                         menu->exec(console.viewport()->mapToGlobal(where));
                     });
}

} // namespace pexa
