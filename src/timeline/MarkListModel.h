// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>

#include <cstdint>

namespace pexa {
class HistoryMarks;
}

namespace pexa::timeline {

// The marks of a history as rows, oldest first: kind, time, detail. The
// rows follow the marks when told that they caught up: the forgotten go from
// the top, the new come at the bottom, and what a view selected stays.
class MarkListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        KindColumn,
        TimeColumn,
        DetailColumn,
        ColumnCount
    };
    // The mark's poll, as a qulonglong, in every column.
    static constexpr int PollRole = Qt::UserRole;

    explicit MarkListModel(const HistoryMarks& marks, QObject* parent = nullptr);

    // After the marks' catchUp().
    void marksCaughtUp();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const HistoryMarks& m_marks;
    int m_rows = 0;
    std::uint64_t m_forgotten = 0;
};

} // namespace pexa::timeline
