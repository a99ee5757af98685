// SPDX-License-Identifier: MIT
#pragma once

#include "app/MainWindow.h"
#include "core/DeviceSession.h"
#include "core/PollRecord.h"
#include "platform/Clock.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/FindControl.h"
#include "support/QuickReadTimeout.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace pexa::test {

// How the console describes a device-list entry (never opened) in a
// ports-added or ports-removed report, written out by hand.
QString expectedEntryDescription(const SerialPort& entry);

// A clock the test moves by hand.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(double start = 5000.25) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

// Told of the window's polls, as a recorder would be: how many reached the
// device and what the last one read.
class PollCounter final : public PollListener
{
public:
    void pollDone(const PollRecord& record) override;

    int count = 0;
    std::optional<PollRecord> last;
    // Runs after each poll, when set.
    std::function<void(const PollRecord&)> then;
};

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

private:
    std::unique_ptr<MainWindow> m_window;
};

} // namespace pexa::test
