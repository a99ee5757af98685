// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/FrameSlice.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace pexa {

class HistoryCursors;
class HistorySource;
struct SpanFigures;

// The readout of the cursors A and B: Δt, and for each value and each of
// the kymograph slice's samples its value at A and at B, their difference,
// and the least, greatest and mean between them. Shown while both are set;
// its description says A, B and Δt to a screen reader as they change, and
// its table reads cell by cell. Main thread only.
class SpanReadout final : public QWidget
{
    Q_OBJECT

public:
    SpanReadout(const HistorySource& history, HistoryCursors& cursors, QWidget* parent = nullptr);

    void setSlice(frame::Slice slice);
    frame::Slice slice() const { return m_slice; }

private:
    void refresh();
    void showValues(const SpanFigures& figures);
    void showSlice(const SpanFigures& figures);
    void setRow(int row, const QStringList& cells);

    const HistorySource& m_history;
    HistoryCursors& m_cursors;
    frame::Slice m_slice;
    QLabel* m_elapsed;
    QTableWidget* m_table;
};

} // namespace pexa
