// SPDX-License-Identifier: MIT
#pragma once

#include "app/MainWindow.h"
#include "core/DeviceSession.h"
#include "core/PollHistory.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/EntryDescription.h"
#include "support/FindControl.h"
#include "support/QuickReadTimeout.h"
#include "support/SessionDoubles.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace pexa::test {

// The real window, offscreen, with its session woken up, a fake clock, a
// device list of its own and a listener of its polls. A test about the
// time-out itself asks for SerialPort::kStandardReadTimeout, the product's.
class TestWindow
{
public:
    // chooseFileName, when given, names the file Save frame and Save
    // console write, in the place of the file dialog.
    explicit TestWindow(SerialPort::Seconds readTimeout = kQuickReadTimeout,
                        ExportActions::FileNameChooser chooseFileName = {});
    ~TestWindow();

    MainWindow& window() { return *m_window; }

    // Aborts, naming it, when the window has no such Widget.
    template <typename Widget> Widget* widget(const char* objectName) const
    {
        return &findControl<Widget>(*m_window, objectName);
    }

    // The console's text with every line ended by "\r", as it was inserted.
    QString console() const;
    void setDevicePath(const QString& path) const;
    void setCommand(const QString& text) const;
    void click(const char* buttonName) const;
    // What the status bar says of the device link: "no device", the held
    // path and its speed, "hung up", or why the open failed.
    QString linkShown() const;
    // The polls that reached the device, as the listener counted them.
    int pollsDone() const { return polls.count; }
    // How often the console says an open was attempted.
    qsizetype openAttempts() const;

    FakeClock clock;
    SerialPortList portList;
    PollCounter polls;
    // Fed every poll, as pexa's is; the window's history pane shows it.
    PollHistory history;

private:
    std::unique_ptr<MainWindow> m_window;
};

} // namespace pexa::test
