// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QObject>

#include <algorithm>
#include <map>

namespace pexa::test {

// Counts the events of one type (paints, layout requests) that reach each
// object it watches.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QEvent::Type type) : m_type(type) {}

    void watch(QObject* object) { object->installEventFilter(this); }
    int count(const QObject* object) const
    {
        const auto found = m_counts.find(object);
        return found == m_counts.end() ? 0 : found->second;
    }
    // The most that reached any one object: watching the application
    // counts the events of every object of its thread.
    int most() const
    {
        int most = 0;
        for (const auto& [object, count] : m_counts)
            most = std::max(most, count);
        return most;
    }
    void reset() { m_counts.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == m_type)
            ++m_counts[watched];
        return false;
    }

private:
    QEvent::Type m_type;
    std::map<const QObject*, int> m_counts;
};

} // namespace pexa::test
