// SPDX-License-Identifier: MIT
#include "core/HistoryCursors.h"

namespace pexa {

void HistoryCursors::show(std::uint64_t poll)
{
    if (m_shown == poll)
        return;
    m_shown = poll;
    emit shownChanged();
}

void HistoryCursors::showLive()
{
    if (!m_shown)
        return;
    m_shown.reset();
    emit shownChanged();
}

void HistoryCursors::setA(std::uint64_t poll)
{
    if (m_a == poll)
        return;
    m_a = poll;
    emit spanChanged();
}

void HistoryCursors::setB(std::uint64_t poll)
{
    if (m_b == poll)
        return;
    m_b = poll;
    emit spanChanged();
}

void HistoryCursors::clearSpan()
{
    if (!m_a && !m_b)
        return;
    m_a.reset();
    m_b.reset();
    emit spanChanged();
}

} // namespace pexa
