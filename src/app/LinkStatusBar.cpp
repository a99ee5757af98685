// SPDX-License-Identifier: MIT
#include "app/LinkStatusBar.h"

#include "controller/LinkStatus.h"
#include "platform/NumbersLabel.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>

#include <algorithm>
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
QLabel* addLabel(QStatusBar& bar, const char* objectName, const LabelHelp& help, QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleDescription(help.description);
    label->setToolTip(help.toolTip);
    bar.addWidget(label);
    return label;
}

// The health changes with every poll. A label whose size may change has the
// status bar, and the window with it, laid out again each time; held at a
// fixed size that only grows, and then with room for a few more digits, it is
// only repainted. Its size is worked out again only when the text changes
// other than in its digits (digits share one width in the fonts a status bar
// uses, and the room covers fonts where they do not), since laying text out
// is what makes a label's size hint dear.
void setTextInGrowingRoom(QLabel& label, const QString& text, QString& shapeSized)
{
    label.setText(text);
    QString shape = text;
    std::replace_if(
        shape.begin(), shape.end(), [](QChar c) { return c.isDigit(); }, u'0');
    if (shape == shapeSized)
        return;
    shapeSized = shape;
    const QSize needed = label.sizeHint();
    const bool fixed = label.minimumSize() == label.maximumSize();
    if (fixed && needed.width() <= label.maximumWidth() && needed.height() == label.maximumHeight())
        return;
    const int room = label.fontMetrics().horizontalAdvance(QStringLiteral("000"));
    label.setFixedSize(needed.width() + room, needed.height());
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
      m_link(addLabel(bar, "linkStatusLabel",
                      {.description = QObject::tr("Device link"),
                       .toolTip = QObject::tr("The device held and its speed, or why it could "
                                              "not be opened")},
                      new QLabel(&bar))),
      m_health(addLabel(bar, "linkHealthLabel",
                        {.description = QObject::tr("Link health"),
                         .toolTip = QObject::tr("Since the device was opened: polls, whole "
                                                "frames, short frames (fewer than 256 bytes), "
                                                "register reads that timed out, and how long "
                                                "the last poll took")},
                        new NumbersLabel(&bar))),
      m_notRaw(addLabel(bar, "lineNotRawLabel",
                        {.description = QObject::tr("Line not raw"),
                         .toolTip = QObject::tr("Settings of the held line that alter binary "
                                                "data")},
                        new QLabel(&bar))),
      m_makeRawButton(new QToolButton(&bar))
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
    m_link->setText(linkText(status));
    m_health->setVisible(held);
    if (held)
        setTextInGrowingRoom(*m_health, healthText(status.health()), m_healthShapeSized);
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
