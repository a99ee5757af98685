// SPDX-License-Identifier: MIT
#pragma once

#include "app/RefreshLimiter.h"
#include "core/LinkHealth.h"
#include "core/LinkStatus.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

class QAction;
class QLabel;
class QStatusBar;
class QToolButton;

namespace pexa {

class ElidingLabel;
class NumbersLabel;

// Shows the device link in the window's status bar: the held device and its
// speed ("no device" while none is, "hung up" once an exchange found its
// line gone, the reason after a failed open), the health of its polls, how
// long ago the last whole frame came once that is more than a second, a
// warning while the replies are out of step, and, while the held line is not
// raw, a warning with the Make line raw action beside it. The action is
// enabled only then. The health, which changes with every poll, is shown
// afresh at most four times a second, and at once when the link itself
// changes; the frame's age is looked at once a second from the first frame.
class LinkStatusBar final : public LinkStatusSink
{
public:
    LinkStatusBar(QStatusBar& bar, QAction& makeLineRaw);
    void show(const LinkStatus& status) override;
    // That a wire log records, and its size so far; nothing hides it.
    void showRecording(std::optional<std::uint64_t> bytes);

private:
    void showFrameAge();

    QAction& m_makeLineRaw;
    QLabel* m_link;
    NumbersLabel* m_health;
    NumbersLabel* m_frameAge;
    QLabel* m_outOfStep;
    ElidingLabel* m_notRaw;
    QToolButton* m_makeRawButton;
    LinkHealth m_healthToShow;
    RefreshLimiter m_healthRefresh;
    std::optional<std::chrono::steady_clock::time_point> m_lastWholeFrame;
    QTimer m_frameAgeTick;
    NumbersLabel* m_recording;
};

} // namespace pexa
