// SPDX-License-Identifier: MIT
#include "app/TimeCursorKeys.h"

#include "core/HistoryCursors.h"
#include "core/HistorySource.h"

#include <QKeyEvent>

#include <algorithm>
#include <optional>

namespace pexa {

TimeCursorKeys::TimeCursorKeys(const HistorySource& history, HistoryCursors& cursors,
                               QObject* parent)
    : QObject(parent), m_history(history), m_cursors(cursors)
{
}

bool TimeCursorKeys::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut of the window on one of these keys would take it first.
    if (event->type() == QEvent::ShortcutOverride) {
        if (!take(static_cast<const QKeyEvent&>(*event), false))
            return QObject::eventFilter(watched, event);
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress)
        return take(static_cast<const QKeyEvent&>(*event), true);
    return QObject::eventFilter(watched, event);
}

bool TimeCursorKeys::take(const QKeyEvent& key, bool act)
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const std::uint64_t first = m_history.firstPoll();
    const std::uint64_t end = m_history.endPoll();
    if (key.key() == Qt::Key_End) {
        if (act)
            m_cursors.showLive();
        return false;
    }
    const std::optional<std::uint64_t> shown = m_cursors.shown();
    if (key.key() == Qt::Key_Escape) {
        if (act && shown)
            m_cursors.showLive();
        return shown.has_value();
    }
    if (first == end)
        return false;
    const std::uint64_t at = std::clamp(shown.value_or(end - 1), first, end - 1);
    const auto back = [&](std::uint64_t polls) { return at - std::min(polls, at - first); };
    const auto ahead = [&](std::uint64_t polls) { return at + std::min(polls, end - 1 - at); };
    std::optional<std::uint64_t> move;
    switch (key.key()) {
    case Qt::Key_Left:
        move = back(1);
        break;
    case Qt::Key_PageUp:
        move = back(m_pagePolls);
        break;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        if (!shown)
            return false;
        move = ahead(key.key() == Qt::Key_Right ? 1 : m_pagePolls);
        break;
    case Qt::Key_A:
        if (act)
            m_cursors.setA(at);
        return true;
    case Qt::Key_B:
        if (act)
            m_cursors.setB(at);
        return true;
    default:
        return false;
    }
    if (act)
        m_cursors.show(*move);
    return true;
}

} // namespace pexa
