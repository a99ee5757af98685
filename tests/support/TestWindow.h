// SPDX-License-Identifier: MIT
#pragma once

#include "app/MainWindow.h"
#include "controller/AppController.h"
#include "platform/Clock.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/FindControl.h"
#include "support/QuickReadTimeout.h"

#include <QString>
#include <QWidget>

#include <memory>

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

// The real window, offscreen, with its controller woken up, a fake clock and
// a device list of its own. A test about the time-out itself asks for
// SerialPort::kStandardReadTimeout, the product's.
class TestWindow
{
public:
    explicit TestWindow(SerialPort::Seconds readTimeout = kQuickReadTimeout);
    ~TestWindow();

    AppController& controller() { return m_window->controller(); }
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

    FakeClock clock;
    SerialPortList portList;

private:
    std::unique_ptr<MainWindow> m_window;
};

} // namespace pexa::test
