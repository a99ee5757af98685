// SPDX-License-Identifier: MIT
#include "support/TestWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <array>
#include <cstdio>

namespace pexa::test {

QString expectedEntryDescription(const SerialPort& entry)
{
    std::array<char, 32> address{};
    std::snprintf(address.data(), address.size(), "%p", static_cast<const void*>(&entry));
    return QStringLiteral("<SerialPort: address: %1, name: %2, path: %3, type: %4, "
                          "fileHandle: (null), fileDescriptor: -1>")
        .arg(QLatin1String(address.data()), QString::fromStdString(entry.name()),
             QString::fromStdString(entry.path()), QString::fromStdString(entry.type()));
}

TestWindow::TestWindow(SerialPort::Seconds readTimeout,
                       ExportActions::FileNameChooser chooseFileName)
    : m_window(std::make_unique<MainWindow>(AppServices{clock, portList, readTimeout, &polls},
                                            std::move(chooseFileName)))
{
    m_window->show();
}

TestWindow::~TestWindow() = default;

QString TestWindow::console() const
{
    QString text = widget<QPlainTextEdit>("outputTextView")->toPlainText();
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
