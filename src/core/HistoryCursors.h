// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>

namespace pexa {

// Where the window looks in the history: live, or at one poll (the time
// cursor); and the cursors A and B that a span is measured and exported
// between. Polls are a HistorySource's numbers; one that the history no
// longer holds is the reader's to clamp. Main thread only.
class HistoryCursors final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The poll the controls show; none while they show the live state.
    std::optional<std::uint64_t> shown() const { return m_shown; }
    std::optional<std::uint64_t> a() const { return m_a; }
    std::optional<std::uint64_t> b() const { return m_b; }

    void show(std::uint64_t poll);
    void showLive();
    void setA(std::uint64_t poll);
    void setB(std::uint64_t poll);
    // Both A and B go.
    void clearSpan();

signals:
    void shownChanged();
    void spanChanged();

private:
    std::optional<std::uint64_t> m_shown;
    std::optional<std::uint64_t> m_a;
    std::optional<std::uint64_t> m_b;
};

} // namespace pexa
