// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace pexa::test {

// What is in the file now; nothing when there is none.
inline QByteArray contentsOf(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const std::filesystem::path& path, const QByteArray& contents)
{
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(contents), contents.size());
}

// The message box the window raises, read and closed as the operator would.
struct ShownMessage
{
    QString text;
    QString informativeText;
};

// Watches for a modal message box while the action runs and accepts it.
class MessageBoxCatcher
{
public:
    MessageBoxCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_shown.push_back({box->text(), box->informativeText()});
            box->accept();
        });
        m_timer.start(10);
    }
    const std::vector<ShownMessage>& shown() const { return m_shown; }

private:
    QTimer m_timer;
    std::vector<ShownMessage> m_shown;
};

} // namespace pexa::test
