// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <cstdint>

class QKeyEvent;

namespace pexa {

class HistoryCursors;
class HistorySource;

// Moves the time cursor from the keyboard, as an event filter on the widget
// that shows the history: Left and Right one poll, Page Up and Page Down a
// page (kPagePolls unless the widget sets how many polls it shows), Escape or
// End back to live, A and B to set those cursors at the time cursor, which
// is the newest poll while live. End is seen but not taken, so that the
// widget can follow live as well; a key with nothing to do (Right while
// live, Escape while live) is left to the widget too. Main thread only.
class TimeCursorKeys final : public QObject
{
    Q_OBJECT

public:
    // 5 s at 20 polls a second.
    static constexpr std::uint64_t kPagePolls = 100;

    TimeCursorKeys(const HistorySource& history, HistoryCursors& cursors,
                   QObject* parent = nullptr);

    void setPagePolls(std::uint64_t polls) { m_pagePolls = polls; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the key was taken; with act false, only whether it would be.
    bool take(const QKeyEvent& key, bool act);

    const HistorySource& m_history;
    HistoryCursors& m_cursors;
    std::uint64_t m_pagePolls = kPagePolls;
};

} // namespace pexa
