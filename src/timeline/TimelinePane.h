// SPDX-License-Identifier: MIT
#pragma once

#include "core/HistorySource.h"
#include "protocol/PollTable.h"

#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QToolButton;

namespace pexa {

class HistoryCursors;
class Kymograph;
class MarksTrack;
class StripChart;
class TimeAxisBar;
class Timeline;

// The history pane: a strip chart a polled value, the frame's kymograph, the
// marks and the time axis, all on one span of the monotonic clock, over a row with
// Follow live, a toggle that fits each chart to the span's own range and the
// kymograph's choice of slice. Keys: Ctrl+plus and Ctrl+minus zoom,
// Shift+Left and Shift+Right pan, End follows the newest poll again, [ and ]
// put the time cursor on the previous and the next mark. Reads
// the history, never the line. Main thread only.
class TimelinePane final : public QWidget
{
    Q_OBJECT

public:
    TimelinePane(const HistorySource& source, HistoryCursors& cursors, QWidget* parent = nullptr);
    ~TimelinePane() override;

    Timeline& timeline() const { return *m_timeline; }
    // The pane's button and the window's action are one: checked while the
    // view follows the newest poll.
    void useFollowAction(QAction& follow);
    // Catches up with the history: the window calls it at its paint rate.
    void refresh();

    StripChart& chart(protocol::DeviceValue value) const;
    Kymograph& kymograph() const { return *m_kymograph; }
    TimeAxisBar& axis() const { return *m_axis; }
    MarksTrack& marks() const { return *m_marks; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeControls();

    std::unique_ptr<Timeline> m_timeline;
    QToolButton* m_follow = nullptr;
    QCheckBox* m_fit = nullptr;
    QComboBox* m_slice = nullptr;
    std::array<StripChart*, protocol::kDeviceValueCount> m_charts{};
    Kymograph* m_kymograph = nullptr;
    MarksTrack* m_marks = nullptr;
    TimeAxisBar* m_axis = nullptr;
};

} // namespace pexa
