// SPDX-License-Identifier: MIT
#include "support/TestWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace pexa::test {

TestWindow::TestWindow(SerialPort::Seconds readTimeout,
                       ExportActions::FileNameChooser chooseFileName)
    : m_window(std::make_unique<MainWindow>(
          AppServices{clock, portList, readTimeout, &polls, &history}, std::move(chooseFileName)))
{
    m_window->show();
}

TestWindow::~TestWindow() = default;

QString TestWindow::console() const
{
    QString text = widget<QPlainTextEdit>("outputTextView")->toPlainText();
    // toPlainText separates lines with "\n"; turning these back lets tests compare against the
    // "\r" endings.
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text;
}

void TestWindow::setDevicePath(const QString& path) const
{
    widget<QLineEdit>("deviceTextField")->setText(path);
}

void TestWindow::setCommand(const QString& text) const
{
    widget<QLineEdit>("inputTextField")->setText(text);
}

void TestWindow::click(const char* buttonName) const
{
    QTest::mouseClick(widget<QAbstractButton>(buttonName), Qt::LeftButton);
}

QString TestWindow::linkShown() const
{
    return widget<QLabel>("linkStatusLabel")->text();
}

qsizetype TestWindow::openAttempts() const
{
    return console().count(QStringLiteral("attempting to open port\r"));
}

} // namespace pexa::test
