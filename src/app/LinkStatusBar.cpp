// SPDX-License-Identifier: MIT
#include "app/LinkStatusBar.h"

#include "controller/LinkStatus.h"
#include "platform/ElidingLabel.h"
#include "platform/NumbersLabel.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>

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
// as markup.
template <typename Label>
Label* addLabel(QStatusBar& bar, const char* objectName, const LabelHelp& help)
{
    auto* label = new Label(&bar);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleDescription(help.description);
    label->setToolTip(help.toolTip);
    bar.addWidget(label);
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
    case LinkStatus::State::OpenFailed:
        return QObject::tr("couldn't open %1: %2")
            .arg(QString::fromStdString(status.path()),
                 QString::fromStdString(status.failureReason()));
    }
    return QObject::tr("no device");
}

constexpr RefreshLimiter::Interval kHealthRefresh{250};

QString healthText(const LinkHealth& health)
{
    return QObject::tr("polls %1 · frames %2 · short %3 · timed out %4 · last poll %5 ms")
        .arg(health.polls())
        .arg(health.wholeFrames())
        .arg(health.shortFrames())
        .arg(health.timedOutReads())
        .arg(std::lround(health.lastPollDuration().count()));
}
} // namespace

LinkStatusBar::LinkStatusBar(QStatusBar& bar, QAction& makeLineRaw)
    : m_makeLineRaw(makeLineRaw),
      m_link(addLabel<ElidingLabel>(
          bar, "linkStatusLabel",
          {.description = QObject::tr("Device link"),
           .toolTip = QObject::tr("The device held and its speed, or why it could "
                                  "not be opened")})),
      m_health(addLabel<NumbersLabel>(
          bar, "linkHealthLabel",
          {.description = QObject::tr("Link health"),
           .toolTip = QObject::tr("Since the device was opened: polls, whole "
                                  "frames, short frames (fewer than 256 bytes), "
                                  "register reads that timed out, and how long "
                                  "the last poll took")})),
      m_notRaw(addLabel<ElidingLabel>(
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
    bar.addWidget(m_makeRawButton);
}

void LinkStatusBar::show(const LinkStatus& status)
{
    const bool held = status.state() == LinkStatus::State::Held;
    const bool notRaw = held && !status.notRawSettings().empty();
    const QString link = linkText(status);
    const bool linkChanged = link != m_link->text();
    m_link->setText(link);
    m_health->setVisible(held);
    if (held) {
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
}

} // namespace pexa
