// SPDX-License-Identifier: MIT
#pragma once

#include "app/RefreshLimiter.h"
#include "core/PollRecord.h"

#include <functional>

namespace pexa {

// Told of every poll before the listener the window was given: refreshes the
// history pane at most once a paint interval. A refresh only marks the pane
// for repainting, so its drawing waits for the display pass after the poll.
class PaneRefresh final : public PollListener
{
public:
    PaneRefresh(PollListener* next, std::function<void()> refresh);

    void pollDone(const PollRecord& record) override;
    // For what changes the history between polls (a clear).
    void refreshNow() { m_limiter.refreshNow(); }

private:
    PollListener* m_next;
    RefreshLimiter m_limiter;
};

} // namespace pexa
