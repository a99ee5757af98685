// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistoryInstant.h"
#include "core/Poller.h"
#include "core/sinks/Sinks.h"
#include "protocol/PollTable.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QLabel;
class QStatusBar;
class QWidget;

namespace pexa {

class FailedReadMark;
class HistoryCursors;
class HistorySource;

// Puts the window's frame view and value controls into what they showed at
// the time cursor's poll, through the same sinks a live poll shows on, and
// back into the live state once the cursors show live again. The poll
// shows through outputs(): while the past is shown, what it brings is kept
// rather than shown, so that going back to live is at once. The reads of
// the shown poll that failed are marked on their controls; the status bar
// and the view say which instant it is and how long ago ("at 14:03:07.250
// · 2 min 31 s ago"), the age kept up to date. Main thread only.
class PastView final : public QObject
{
    Q_OBJECT

public:
    struct Controls
    {
        // What a live poll shows on, and the widgets behind them.
        PollOutputs shown;
        QWidget& frameView;
        std::array<QWidget*, protocol::kDeviceValueCount> values{};
        QStatusBar& statusBar;
    };

    PastView(const HistorySource& history, HistoryCursors& cursors, Controls controls);
    ~PastView() override;
    PastView(const PastView&) = delete;
    PastView& operator=(const PastView&) = delete;

    // For the poller: the live poll's outputs.
    PollOutputs outputs();

private:
    // Keeps the latest live output, and passes it on while live.
    class LiveFrame;
    class LiveValue;

    void shownChanged();
    void showPast(std::uint64_t poll);
    void showLive();
    void showAge();
    void showFrame(std::span<const std::uint8_t> frame);
    void showValue(std::size_t value, std::optional<int> shown);
    void setMarks(bool frame, const std::array<bool, protocol::kDeviceValueCount>& values);

    const HistorySource& m_history;
    HistoryCursors& m_cursors;
    Controls m_controls;
    std::unique_ptr<LiveFrame> m_liveFrame;
    std::vector<std::unique_ptr<LiveValue>> m_liveValues;
    std::unique_ptr<FailedReadMark> m_frameMark;
    std::vector<std::unique_ptr<FailedReadMark>> m_valueMarks;
    QLabel* m_statusLabel;
    QLabel* m_viewLabel;
    QTimer m_ageTick;
    std::optional<std::uint64_t> m_past;
};

} // namespace pexa
