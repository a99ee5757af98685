// SPDX-License-Identifier: MIT
#include "support/RealWindow.h"

#include "app/MainWindow.h"
#include "core/PollHistory.h"
#include "platform/Clock.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "support/Figures.h"
#include "support/FindControl.h"
#include "view/PexaView.h"

#include <QAbstractButton>
#include <QAction>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace pexa::bench {

namespace {
double now()
{
    return Clock::system().now();
}

double threadCpu()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return secondsOf(t);
}

// Qt delivers a QTimer's timeout as a Timer event to the QTimer object itself, so the receiver can
// be asked for its interval. Timer events of other objects fail the cast and are not counted.
bool isPollTick(QObject* receiver, const QEvent* event)
{
    if (event->type() != QEvent::Timer)
        return false;
    const auto* timer = qobject_cast<const QTimer*>(receiver);
    return timer && timer->interval() == 50 && timer->timerType() == Qt::PreciseTimer;
}

// Qt repaints a window's dirty widgets while handling its UpdateRequest, so timing this one event
// covers the paint events of the widgets inside it.
bool isWindowRepaint(QObject* receiver, const QEvent* event)
{
    return event->type() == QEvent::UpdateRequest && receiver->isWidgetType() &&
           static_cast<const QWidget*>(receiver)->isWindow();
}
} // namespace

// Called in the base class initialiser because QApplication picks its platform plugin while it is
// constructed. The reference is passed through, not a copy, since QApplication keeps referring to
// argc.
int& offscreenByDefault(int& argc)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

TimedApplication::TimedApplication(int& argc, char** argv)
    : QApplication(offscreenByDefault(argc), argv)
{
}

void TimedApplication::startRecording()
{
    m_polls.clear();
    m_repaints.clear();
    m_viewRedraws = 0;
    m_paints.clear();
    m_recording = true;
}

// Forwards to the base class notify directly, so the event is not classified a second time. The
// name is worked out before the clock starts, which keeps its cost out of the widget's figure.
bool TimedApplication::paint(QWidget& widget, QEvent* event)
{
    if (qobject_cast<const PexaView*>(&widget))
        ++m_viewRedraws;
    const QString name = widget.objectName().isEmpty()
                             ? QString::fromLatin1(widget.metaObject()->className())
                             : widget.objectName();
    const double start = now();
    const bool handled = QApplication::notify(&widget, event);
    auto& paints = m_paints[name.toStdString()];
    ++paints.count;
    paints.seconds += now() - start;
    return handled;
}

std::vector<std::pair<std::string, TimedApplication::Paints>>
TimedApplication::paintsByWidget() const
{
    std::vector<std::pair<std::string, Paints>> out(m_paints.begin(), m_paints.end());
    // The map yields names in order and the sort is stable, so widgets with equal times stay in
    // name order.
    std::ranges::stable_sort(
        out, [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
    return out;
}

// Each event takes one of three ways: poll ticks and window repaints are timed as spans, paint
// events go to paint(), and the rest is passed straight on. Handling may re-enter this method, so
// a repaint made inside a poll is stored before the poll that contains it.
bool TimedApplication::notify(QObject* receiver, QEvent* event)
{
    std::vector<Span>* spans = nullptr;
    if (m_recording) {
        if (isPollTick(receiver, event))
            spans = &m_polls;
        else if (isWindowRepaint(receiver, event))
            spans = &m_repaints;
        else if (event->type() == QEvent::Paint && receiver->isWidgetType())
            return paint(*static_cast<QWidget*>(receiver), event);
    }
    if (!spans)
        return QApplication::notify(receiver, event);
    const double startCpu = threadCpu();
    // The span holds the old m_inPoll, both as the record of where it ran and as the value to
    // restore afterwards. A repaint nested in a poll therefore leaves the flag set for the
    // remainder of that poll.
    Span span{now(), 0, 0, m_inPoll};
    // A repaint while a poll runs is one that a control made at once.
    m_inPoll = m_inPoll || spans == &m_polls;
    const bool handled = QApplication::notify(receiver, event);
    m_inPoll = span.insidePoll;
    span.end = now();
    span.cpu = threadCpu() - startCpu;
    spans->push_back(span);
    return handled;
}

RealWindow::RealWindow(const std::string& devicePath)
    : m_portList(std::make_unique<SerialPortList>()), m_history(std::make_unique<PollHistory>()),
      m_window(
          std::make_unique<MainWindow>(AppServices{.clock = Clock::system(),
                                                   .portList = *m_portList,
                                                   .readTimeout = SerialPort::kStandardReadTimeout,
                                                   .history = m_history.get()}))
{
    m_window->show();
    findControl<QLineEdit>(*m_window, "deviceTextField")
        .setText(QString::fromStdString(devicePath));
    findControl<QAbstractButton>(*m_window, "openButton").click();
    // The status bar names the device once it is held.
    const QString link = findControl<QLabel>(*m_window, "linkStatusLabel").text();
    if (!link.startsWith(QString::fromStdString(devicePath) + QStringLiteral(" · ")))
        throw std::runtime_error("pexa did not open " + devicePath + ": " + link.toStdString());
    QObject::connect(&findControl<QLineEdit>(*m_window, "myText3"), &QLineEdit::textChanged,
                     [this] { ++m_meterUpdates; });
}

// The session closes the device when the window goes.
RealWindow::~RealWindow() = default;

void RealWindow::showHistory(bool shown)
{
    auto& action = findControl<QAction>(*m_window, "actionShowHistory");
    if (action.isChecked() != shown)
        action.trigger();
}

void RealWindow::setRunning(bool running)
{
    auto& run = findControl<QAbstractButton>(*m_window, "myButRun");
    // A click toggles the button, so it is made only when the state differs; asking for the
    // current state does nothing.
    if (run.isChecked() != running)
        run.click();
}

QString RealWindow::meter() const
{
    return findControl<QLineEdit>(*m_window, "myText3").text();
}

void runEventLoopUntil(double until)
{
    QEventLoop loop;
    const auto left = std::max(0.0, until - now());
    // Rounded up to whole milliseconds so that the wait is not cut short: 12.3 ms left becomes 13.
    // A time already past gives 0, and the loop still runs until that timer fires.
    QTimer::singleShot(static_cast<int>(std::ceil(left * 1000)), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

} // namespace pexa::bench
