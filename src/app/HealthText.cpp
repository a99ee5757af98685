// SPDX-License-Identifier: MIT
#include "app/HealthText.h"

#include "core/LinkHealth.h"
#include "core/LinkStatus.h"
#include "text/PrintableText.h"

#include <QObject>
#include <QStringList>

#include <cmath>

namespace pexa {

namespace {
constexpr int kMedian = 50;
constexpr int kTail = 99;

QString milliseconds(LinkHealth::Milliseconds duration)
{
    return QObject::tr("%1 ms").arg(duration.count(), 0, 'f', 1);
}
} // namespace

void HealthText::follow(const LinkStatus& status)
{
    m_health = &status.health();
    m_adapterLatency = status.adapterLatency();
    if (status.path() != m_path) {
        m_path = status.path();
        m_pathForShell = QString::fromStdString(text::shellQuoted(m_path));
    }
}

QString HealthText::counts() const
{
    return QObject::tr("polls %1 · frames %2 · short %3 · timed out %4 · lost %5 · "
                       "out of step %6 · last poll %7 ms")
        .arg(m_health->polls())
        .arg(m_health->wholeFrames())
        .arg(m_health->shortFrames())
        .arg(m_health->timedOutReads())
        .arg(m_health->lostReads())
        .arg(m_health->outOfStepPolls())
        .arg(std::lround(m_health->lastPollDuration().count()));
}

QString HealthText::timeSplit() const
{
    if (m_health->polls() == 0)
        return {};
    const LinkHealth::TimeSplit last = m_health->lastPollSplit();
    const LinkHealth::Milliseconds wireMedian = m_health->wireTimes().percentile(kMedian);
    const LinkHealth::Milliseconds waitMedian = m_health->waitTimes().percentile(kMedian);
    QStringList lines{
        QObject::tr("Last poll: %1 on the wire, %2 waiting for replies to start")
            .arg(milliseconds(last.wire), milliseconds(last.wait)),
        QObject::tr("Since the open: on the wire p50 %1, p99 %2; waiting p50 %3, p99 %4")
            .arg(milliseconds(wireMedian), milliseconds(m_health->wireTimes().percentile(kTail)),
                 milliseconds(waitMedian), milliseconds(m_health->waitTimes().percentile(kTail)))};
    if (waitMedian > wireMedian) {
        lines << QObject::tr("The replies wait longer to start than their bytes take: that "
                             "usually means an adapter that holds replies back before "
                             "handing them over");
        if (m_adapterLatency && *m_adapterLatency > 1)
            lines << QObject::tr("This FTDI adapter holds them for %1 ms: the Device menu's "
                                 "Make line fast, or setserial %2 low_latency, makes that 1 ms")
                         .arg(QString::number(*m_adapterLatency), m_pathForShell);
    }
    return lines.join(u'\n');
}

} // namespace pexa
