#include "support/TestWindow.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace pexa::test {

TestWindow::TestWindow()
    : m_window(std::make_unique<MainWindow>(AppServices{clock, portList, center}))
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

void TestWindow::setDevicePath(const QString& path)
{
    widget<QLineEdit>("deviceTextField")->setText(path);
}

void TestWindow::setCommand(const QString& text)
{
    widget<QLineEdit>("inputTextField")->setText(text);
}

void TestWindow::click(const char* buttonName)
{
    QTest::mouseClick(widget<QAbstractButton>(buttonName), Qt::LeftButton);
}

} // namespace pexa::test
