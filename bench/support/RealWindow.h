// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pexa {
class MainWindow;
class PollHistory;
class SerialPortList;
} // namespace pexa

namespace pexa::bench {

// Sets QT_QPA_PLATFORM to offscreen unless it is set; gives argc back, so
// that it can run before the application is constructed.
int& offscreenByDefault(int& argc);

// A stretch of time on the monotonic clock (the simulator log's clock), in
// seconds, with the main thread's CPU time spent in it.
struct Span
{
    double start = 0;
    double end = 0;
    double cpu = 0;
    // A repaint made inside a poll, by a control that repaints at once.
    bool insidePoll = false;
    double length() const { return end - start; }
};

// The application object of the benchmarks that run the real window. While
// recording it times every tick of the poll timer, which is one call of
// Poller::poll(), and every repaint of a window, and counts the frame
// view's redraws. The poll timer is recognised as the precise 50 ms QTimer,
// the one pexa's Timer makes for Run; the window has no other. A repaint
// inside a poll is recorded too, and told apart by Span::insidePoll.
class TimedApplication : public QApplication
{
public:
    TimedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    void startRecording();
    void stopRecording() { m_recording = false; }

    const std::vector<Span>& polls() const { return m_polls; }
    const std::vector<Span>& repaints() const { return m_repaints; }
    std::size_t viewRedraws() const { return m_viewRedraws; }
    // Paint events and the time spent in them by the painted widget's object
    // name (its class name when it has none), costliest first.
    struct Paints
    {
        std::size_t count = 0;
        double seconds = 0;
    };
    std::vector<std::pair<std::string, Paints>> paintsByWidget() const;

private:
    bool paint(QWidget& widget, QEvent* event);

    bool m_recording = false;
    bool m_inPoll = false;
    std::vector<Span> m_polls;
    std::vector<Span> m_repaints;
    std::size_t m_viewRedraws = 0;
    std::map<std::string, Paints> m_paints;
};

// The real window with the system's services, shown, and opened with its
// Open button on a device path. Throws std::runtime_error when the device
// does not open.
class RealWindow
{
public:
    explicit RealWindow(const std::string& devicePath);
    ~RealWindow();
    RealWindow(const RealWindow&) = delete;
    RealWindow& operator=(const RealWindow&) = delete;

    // Shows or hides the history pane with View ▸ History, as the operator does.
    void showHistory(bool shown);
    // Turns Run on or off with its button, as the operator does.
    void setRunning(bool running);
    // The polls-per-second meter's text.
    QString meter() const;
    // How often the meter showed a figure: once each window it closed.
    int meterUpdates() const { return m_meterUpdates; }

private:
    std::unique_ptr<SerialPortList> m_portList;
    // As pexa gives its window one: the history pane is drawn as it is there.
    std::unique_ptr<PollHistory> m_history;
    std::unique_ptr<MainWindow> m_window;
    int m_meterUpdates = 0;
};

// Runs the event loop until the monotonic clock reads at least until.
void runEventLoopUntil(double until);

} // namespace pexa::bench
