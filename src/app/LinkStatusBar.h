// SPDX-License-Identifier: MIT
#pragma once

#include "app/RefreshLimiter.h"
#include "controller/LinkHealth.h"

class QAction;
class QLabel;
class QStatusBar;
class QToolButton;

namespace pexa {

class LinkStatus;
class NumbersLabel;

// Shows the device link in the window's status bar: the held device and its
// speed ("no device" while none is, the reason after a failed open), the
// health of its polls, and, while the held line is not raw, a warning with
// the Make line raw action beside it. The action is enabled only then. The
// health, which changes with every poll, is shown afresh at most four times
// a second, and at once when the link itself changes.
class LinkStatusBar
{
public:
    LinkStatusBar(QStatusBar& bar, QAction& makeLineRaw);
    void show(const LinkStatus& status);

private:
    QAction& m_makeLineRaw;
    QLabel* m_link;
    NumbersLabel* m_health;
    QLabel* m_notRaw;
    QToolButton* m_makeRawButton;
    LinkHealth m_healthToShow;
    RefreshLimiter m_healthRefresh;
};

} // namespace pexa
