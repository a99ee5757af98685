// SPDX-License-Identifier: MIT
#pragma once

#include "app/HealthText.h"
#include "app/RefreshLimiter.h"
#include "core/LinkStatus.h"
#include "core/sinks/Sinks.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QStatusBar;
class QToolButton;

namespace pexa {

class ElidingLabel;
class NumbersLabel;

// Shows the device link in the window's status bar: the held device and its
// speed ("no device" while none is, "hung up" once an exchange found its
// line gone, the reason and the cause in short after a failed open, its
// tip then the cause and the remedy whole), the health of its polls (its
// tip tells where the polls' time goes), how long ago the last whole frame
// came once that is more than a second, a warning while the replies are out
// of step, and, while the held line is not raw, a warning with the Make line
// raw action beside it; while its FTDI
// adapter holds replies for more than 1 ms, a warning with Make line fast
// beside it; while other programs hold the device open, their names. Each
// action is enabled only while its warning shows. The health, which changes
// with every poll, is shown afresh at most four times a second, and at once
// when the link itself changes; the frame's age is looked at once a second
// from the first frame.
class LinkStatusBar final : public LinkStatusSink
{
public:
    // The actions the bar offers beside its warnings, and enables while they
    // can help.
    struct Actions
    {
        QAction& makeLineRaw;
        QAction& makeLineFast;
    };

    LinkStatusBar(QStatusBar& bar, Actions actions);
    void show(const LinkStatus& status) override;
    // That a wire log records, and its size so far; nothing hides it.
    void showRecording(std::optional<std::uint64_t> bytes);

private:
    void showFrameAge();
    void showSlowAdapter(std::optional<int> latency);
    void showOtherHolders(const std::vector<DeviceHolder>& holders);
    void showPollTime();

    QAction& m_makeLineRaw;
    QAction& m_makeLineFast;
    ElidingLabel* m_link;
    NumbersLabel* m_health;
    NumbersLabel* m_frameAge;
    QLabel* m_outOfStep;
    ElidingLabel* m_notRaw;
    QToolButton* m_makeRawButton;
    QLabel* m_slowAdapter;
    QToolButton* m_makeFastButton;
    ElidingLabel* m_otherHolders;
    QString m_linkTip;
    // The health's tip says what the counts are; the poll's time follows.
    QString m_healthTip;
    HealthText m_healthText;
    RefreshLimiter m_healthRefresh;
    std::optional<std::chrono::steady_clock::time_point> m_lastWholeFrame;
    QTimer m_frameAgeTick;
    NumbersLabel* m_recording;
};

} // namespace pexa
