// SPDX-License-Identifier: MIT
#include "app/LinkStatusBar.h"

#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "text/PrintableText.h"
#include "widgets/ElidingLabel.h"
#include "widgets/NumbersLabel.h"
#include "widgets/SqueezableSlot.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>

#include <chrono>

namespace pexa {

namespace {
// A screen reader reads the label's text as its name; the description says
// what the text is about.
struct LabelHelp
{
    QString description;
    QString toolTip;
};

// Plain text: a device path or a system's reason is never taken for
// markup. The constructor lays the labels out in the bar.
template <typename Label>
Label* makeLabel(QStatusBar& bar, const char* objectName, const LabelHelp& help)
{
    // The bar is the label's parent and deletes it, so the pointers kept in LinkStatusBar own
    // nothing.
    auto* label = new Label(&bar);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleDescription(help.description);
    label->setToolTip(help.toolTip);
    return label;
}

// Outside text (a path, a reason, a setting's name) as one line of the bar
// holds it: no line break, nothing that reorders the line.
QString shown(const std::string& outside)
{
    return QString::fromStdString(text::printable(outside));
}

QString linkText(const LinkStatus& status)
{
    const QString path = shown(status.path());
    switch (status.state()) {
    case LinkStatus::State::NoDevice:
        break;
    case LinkStatus::State::Held:
        if (status.baudRate() == 0)
            return QObject::tr("%1 · speed not set").arg(path);
        return QObject::tr("%1 · %2 baud").arg(path, QString::number(status.baudRate()));
    case LinkStatus::State::HungUp:
        return QObject::tr("%1 · hung up").arg(path);
    case LinkStatus::State::OpenFailed: {
        const QString reason =
            QObject::tr("couldn't open %1: %2").arg(path, shown(status.failureReason()));
        const QString brief = Messages::adviceFor(status.openFinding()).brief;
        return brief.isEmpty() ? reason : reason + QStringLiteral(" · ") + brief;
    }
    }
    return QObject::tr("no device");
}

constexpr RefreshLimiter::Interval kHealthRefresh{250};
// The frame's age is told in whole seconds, so a look a second is enough.
constexpr std::chrono::seconds kFrameAgeTick{1};

// Nothing while the last whole frame is a second old or less.
QString frameAgeText(const std::optional<std::chrono::steady_clock::time_point>& lastWholeFrame)
{
    if (!lastWholeFrame)
        return {};
    // Uses the steady clock, so setting the system's time does not change the age.
    const auto age = std::chrono::steady_clock::now() - *lastWholeFrame;
    if (age <= std::chrono::seconds(1))
        return {};
    // The cast drops the fraction: an age of 1.9 s reads "1 s" and 2.3 s reads "2 s".
    return QObject::tr("last frame %1 s ago")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(age).count());
}

QString recordingText(std::uint64_t bytes)
{
    constexpr std::uint64_t kKilobyte = 1000;
    constexpr std::uint64_t kMegabyte = kKilobyte * kKilobyte;
    // Units are powers of 1000: 1500 bytes read "1.5 kB" and 2500000 read "2.5 MB".
    const bool small = bytes < kMegabyte;
    const auto shown =
        static_cast<double>(bytes) / static_cast<double>(small ? kKilobyte : kMegabyte);
    return (small ? QObject::tr("recording · %1 kB") : QObject::tr("recording · %1 MB"))
        .arg(shown, 0, 'f', 1);
}
} // namespace

LinkStatusBar::LinkStatusBar(QStatusBar& bar, Actions actions)
    : m_makeLineRaw(actions.makeLineRaw), m_makeLineFast(actions.makeLineFast),
      m_link(makeLabel<ElidingLabel>(
          bar, "linkStatusLabel",
          {.description = QObject::tr("Device link"),
           .toolTip = QObject::tr("The device held and its speed, or that its line "
                                  "hung up, or why it could not be opened")})),
      m_health(makeLabel<NumbersLabel>(
          bar, "linkHealthLabel",
          {.description = QObject::tr("Link health"),
           .toolTip = QObject::tr("Since the device was opened: polls, whole "
                                  "frames, short frames (fewer than 256 bytes), "
                                  "register reads that timed out, reads lost to a "
                                  "hang-up or a failure of the line, polls whose "
                                  "replies were out of step, and how long the last "
                                  "poll took")})),
      m_frameAge(makeLabel<NumbersLabel>(
          bar, "lastFrameLabel",
          {.description = QObject::tr("Last frame"),
           .toolTip = QObject::tr("How long ago the frame view got its last whole frame, "
                                  "once that is more than a second")})),
      m_outOfStep(makeLabel<QLabel>(
          bar, "outOfStepLabel",
          {.description = QObject::tr("Replies out of step"),
           .toolTip = QObject::tr("The last poll found bytes waiting on the line that no "
                                  "request of it asked for: a reply that came late, or bytes "
                                  "sent unasked. Every reply after them is read in the "
                                  "place of another")})),
      m_notRaw(makeLabel<ElidingLabel>(
          bar, "lineNotRawLabel",
          {.description = QObject::tr("Line not raw"),
           .toolTip = QObject::tr("Settings of the held line that alter binary "
                                  "data")})),
      m_makeRawButton(new QToolButton(&bar)),
      m_slowAdapter(makeLabel<QLabel>(
          bar, "slowAdapterLabel",
          {.description = QObject::tr("Adapter holds replies"),
           .toolTip = QObject::tr("The FTDI adapter holds each reply for its latency timer "
                                  "before handing it over, so every poll waits for it")})),
      m_makeFastButton(new QToolButton(&bar)),
      m_otherHolders(makeLabel<ElidingLabel>(
          bar, "otherHoldersLabel",
          {.description = QObject::tr("Another program has the device open"),
           .toolTip = QObject::tr("Other programs that hold the device open: whatever they "
                                  "read of the line is lost to pexa")})),
      m_linkTip(m_link->toolTip()), m_healthTip(m_health->toolTip()),
      m_healthRefresh(kHealthRefresh, [this] {
          m_health->setTextInGrowingRoom(m_healthText.counts());
          showPollTime();
      })
{
    m_makeRawButton->setObjectName(QStringLiteral("makeLineRawButton"));
    m_makeRawButton->setDefaultAction(&actions.makeLineRaw);
    m_makeRawButton->setAccessibleName(actions.makeLineRaw.iconText());
    m_makeFastButton->setObjectName(QStringLiteral("makeLineFastButton"));
    m_makeFastButton->setDefaultAction(&actions.makeLineFast);
    m_makeFastButton->setAccessibleName(actions.makeLineFast.iconText());
    // The long texts give way first: the path and the warning elide, the
    // counts are narrowed, and none of them widens the window. A short path
    // keeps its room whole while the counts give way.
    bar.addWidget(m_link);
    bar.addWidget(new SqueezableSlot(*m_health, &bar));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_frameAge, m_outOfStep, m_notRaw, m_makeRawButton,
                                         m_slowAdapter, m_makeFastButton, m_otherHolders})
        bar.addWidget(widget);
    m_otherHolders->elideAfter(QObject::tr("also open elsewhere"));
    m_notRaw->elideAfter(QObject::tr("line not raw"));
    m_outOfStep->setText(QObject::tr("replies out of step"));
    m_outOfStep->hide();
    m_frameAgeTick.setInterval(kFrameAgeTick);
    QObject::connect(&m_frameAgeTick, &QTimer::timeout, [this] { showFrameAge(); });

    m_recording = makeLabel<NumbersLabel>(
        bar, "wireLogLabel",
        {.description = QObject::tr("Wire log"),
         .toolTip = QObject::tr("A wire log records every byte on the line (File ▸ Record "
                                "wire log…): the size of its file so far")});
    bar.addWidget(m_recording);
    m_recording->hide();
}

void LinkStatusBar::showRecording(std::optional<std::uint64_t> bytes)
{
    // A size of 0 is still a recording and reads "0.0 kB"; only an empty optional hides the label.
    // The text is set before the label appears, so an old size is not shown first.
    if (bytes)
        m_recording->setTextInGrowingRoom(recordingText(*bytes));
    m_recording->setVisible(bytes.has_value());
}

void LinkStatusBar::showPollTime()
{
    const QString time = m_healthText.timeSplit();
    m_health->setToolTip(time.isEmpty() ? m_healthTip
                                        : m_healthTip + QStringLiteral("\n\n") + time);
}

void LinkStatusBar::showFrameAge()
{
    const QString age = frameAgeText(m_lastWholeFrame);
    // Runs on each tick and each show(), mostly with the same text, so the label is touched only
    // when the text differs. An empty age clears it.
    if (age != m_frameAge->text())
        m_frameAge->setTextInGrowingRoom(age);
}

void LinkStatusBar::showSlowAdapter(std::optional<int> latency)
{
    // A latency of 1 ms or an unknown one counts as not slow; 16 gives "adapter holds replies 16
    // ms".
    const bool slow = latency && *latency > 1;
    if (slow)
        m_slowAdapter->setText(QObject::tr("adapter holds replies %1 ms").arg(*latency));
    m_slowAdapter->setVisible(slow);
    m_makeFastButton->setVisible(slow);
    // Hiding the button does not disable its action, which could still be triggered from
    // elsewhere, such as a menu.
    m_makeLineFast.setEnabled(slow);
}

void LinkStatusBar::showOtherHolders(const std::vector<DeviceHolder>& holders)
{
    QStringList names;
    for (const DeviceHolder& holder : holders)
        names << QStringLiteral("%1 %2").arg(QString::number(holder.pid), shown(holder.name));
    if (!holders.empty())
        m_otherHolders->setText(
            QObject::tr("also open in %1").arg(names.join(QStringLiteral(", "))));
    m_otherHolders->setVisible(!holders.empty());
}

void LinkStatusBar::show(const LinkStatus& status)
{
    const bool held = status.state() == LinkStatus::State::Held;
    const bool linked = held || status.state() == LinkStatus::State::HungUp;
    const bool notRaw = held && !status.notRawSettings().empty();
    const QString link = linkText(status);
    const bool linkChanged = link != m_link->text();
    m_link->setText(link);
    // After a failed open, the tip tells its cause and remedy whole.
    const OpenAdvice advice = status.state() == LinkStatus::State::OpenFailed
                                  ? Messages::adviceFor(status.openFinding())
                                  : OpenAdvice();
    m_link->setToolTip(advice.cause.isEmpty() ? m_linkTip
                                              : advice.cause + QLatin1Char('\n') + advice.remedy);
    // The speed or the hang-up after the path stays whole: "…7600 baud" would
    // read as another speed.
    const qsizetype afterPath = linked ? link.lastIndexOf(QStringLiteral(" · ")) : -1;
    m_link->keepEndWhole(afterPath < 0 ? 0 : link.size() - afterPath);
    m_health->setVisible(linked);
    if (linked) {
        m_healthText.follow(status);
        if (linkChanged)
            m_healthRefresh.refreshNow();
        else
            m_healthRefresh.request();
    }
    if (notRaw) {
        QStringList names;
        for (const auto& name : status.notRawSettings())
            names << shown(name);
        m_notRaw->setText(QObject::tr("line not raw (%1)").arg(names.join(u' ')));
    }
    m_notRaw->setVisible(notRaw);
    m_makeRawButton->setVisible(notRaw);
    m_makeLineRaw.setEnabled(notRaw);
    m_outOfStep->setVisible(linked && status.health().outOfStep());
    showSlowAdapter(held ? status.adapterLatency() : std::nullopt);
    showOtherHolders(held ? status.otherHolders() : std::vector<DeviceHolder>());

    // The age of the frame the view shows tells something only while its
    // device is held; a released link's clock has nothing to wake for.
    m_lastWholeFrame = linked ? status.lastWholeFrame() : std::nullopt;
    showFrameAge();
    if (!m_lastWholeFrame)
        m_frameAgeTick.stop();
    else if (!m_frameAgeTick.isActive())
        m_frameAgeTick.start();
}

} // namespace pexa
