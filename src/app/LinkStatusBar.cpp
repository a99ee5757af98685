// SPDX-License-Identifier: MIT
#include "app/LinkStatusBar.h"

#include "core/LinkStatus.h"
#include "widgets/ElidingLabel.h"
#include "widgets/NumbersLabel.h"
#include "widgets/SqueezableSlot.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>

#include <chrono>
#include <cmath>

namespace pexa {

namespace {
// A screen reader reads the label's text as its name; the description says
// what the text is about.
struct LabelHelp
{
    QString description;
    QString toolTip;
};

// Plain text: a device path or a system's reason is shown as it is, never
// as markup. The constructor lays the labels out in the bar.
template <typename Label>
Label* makeLabel(QStatusBar& bar, const char* objectName, const LabelHelp& help)
{
    auto* label = new Label(&bar);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleDescription(help.description);
    label->setToolTip(help.toolTip);
    return label;
}

QString linkText(const LinkStatus& status)
{
    switch (status.state()) {
    case LinkStatus::State::NoDevice:
        break;
    case LinkStatus::State::Held:
        if (status.baudRate() == 0)
            return QObject::tr("%1 · speed not set").arg(QString::fromStdString(status.path()));
        return QObject::tr("%1 · %2 baud")
            .arg(QString::fromStdString(status.path()))
            .arg(status.baudRate());
    case LinkStatus::State::HungUp:
        return QObject::tr("%1 · hung up").arg(QString::fromStdString(status.path()));
    case LinkStatus::State::OpenFailed:
        return QObject::tr("couldn't open %1: %2")
            .arg(QString::fromStdString(status.path()),
                 QString::fromStdString(status.failureReason()));
    }
    return QObject::tr("no device");
}

constexpr RefreshLimiter::Interval kHealthRefresh{250};
// The frame's age is told in whole seconds, so a look a second is enough.
constexpr std::chrono::seconds kFrameAgeTick{1};

QString healthText(const LinkHealth& health)
{
    return QObject::tr("polls %1 · frames %2 · short %3 · timed out %4 · lost %5 · "
                       "out of step %6 · last poll %7 ms")
        .arg(health.polls())
        .arg(health.wholeFrames())
        .arg(health.shortFrames())
        .arg(health.timedOutReads())
        .arg(health.lostReads())
        .arg(health.outOfStepPolls())
        .arg(std::lround(health.lastPollDuration().count()));
}

// Nothing while the last whole frame is a second old or less.
QString frameAgeText(const std::optional<std::chrono::steady_clock::time_point>& lastWholeFrame)
{
    if (!lastWholeFrame)
        return {};
    const auto age = std::chrono::steady_clock::now() - *lastWholeFrame;
    if (age <= std::chrono::seconds(1))
        return {};
    return QObject::tr("last frame %1 s ago")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(age).count());
}

QString recordingText(std::uint64_t bytes)
{
    constexpr std::uint64_t kKilobyte = 1000;
    constexpr std::uint64_t kMegabyte = kKilobyte * kKilobyte;
    const bool small = bytes < kMegabyte;
    const auto shown =
        static_cast<double>(bytes) / static_cast<double>(small ? kKilobyte : kMegabyte);
    return (small ? QObject::tr("recording · %1 kB") : QObject::tr("recording · %1 MB"))
        .arg(shown, 0, 'f', 1);
}
} // namespace

LinkStatusBar::LinkStatusBar(QStatusBar& bar, QAction& makeLineRaw)
    : m_makeLineRaw(makeLineRaw),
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
      m_makeRawButton(new QToolButton(&bar)), m_healthRefresh(kHealthRefresh, [this] {
          m_health->setTextInGrowingRoom(healthText(m_healthToShow));
      })
{
    m_makeRawButton->setObjectName(QStringLiteral("makeLineRawButton"));
    m_makeRawButton->setDefaultAction(&makeLineRaw);
    m_makeRawButton->setAccessibleName(makeLineRaw.iconText());
    // The long texts give way first: the path and the warning elide, the
    // counts are narrowed, and none of them widens the window.
    bar.addWidget(m_link);
    bar.addWidget(new SqueezableSlot(*m_health, &bar));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_frameAge, m_outOfStep, m_notRaw, m_makeRawButton})
        bar.addWidget(widget);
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
    if (bytes)
        m_recording->setTextInGrowingRoom(recordingText(*bytes));
    m_recording->setVisible(bytes.has_value());
}

void LinkStatusBar::showFrameAge()
{
    const QString age = frameAgeText(m_lastWholeFrame);
    if (age != m_frameAge->text())
        m_frameAge->setTextInGrowingRoom(age);
}

void LinkStatusBar::show(const LinkStatus& status)
{
    const bool held = status.state() == LinkStatus::State::Held;
    const bool linked = held || status.state() == LinkStatus::State::HungUp;
    const bool notRaw = held && !status.notRawSettings().empty();
    const QString link = linkText(status);
    const bool linkChanged = link != m_link->text();
    m_link->setText(link);
    m_health->setVisible(linked);
    if (linked) {
        m_healthToShow = status.health();
        if (linkChanged)
            m_healthRefresh.refreshNow();
        else
            m_healthRefresh.request();
    }
    if (notRaw) {
        QStringList names;
        for (const auto& name : status.notRawSettings())
            names << QString::fromStdString(name);
        m_notRaw->setText(QObject::tr("line not raw (%1)").arg(names.join(u' ')));
    }
    m_notRaw->setVisible(notRaw);
    m_makeRawButton->setVisible(notRaw);
    m_makeLineRaw.setEnabled(notRaw);
    m_outOfStep->setVisible(linked && status.health().outOfStep());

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
