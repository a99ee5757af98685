// SPDX-License-Identifier: MIT
#include "timeline/MarkListModel.h"

#include "core/HistoryMarks.h"
#include "timeline/MarkText.h"

#include <algorithm>

namespace pexa::timeline {

MarkListModel::MarkListModel(const HistoryMarks& marks, QObject* parent)
    : QAbstractTableModel(parent), m_marks(marks), m_forgotten(marks.forgottenCount())
{
    m_rows = static_cast<int>(m_marks.all().size());
}

void MarkListModel::marksCaughtUp()
{
    const auto gone =
        static_cast<int>(std::min<std::uint64_t>(m_marks.forgottenCount() - m_forgotten, m_rows));
    m_forgotten = m_marks.forgottenCount();
    if (gone > 0) {
        beginRemoveRows({}, 0, gone - 1);
        m_rows -= gone;
        endRemoveRows();
    }
    const auto rows = static_cast<int>(m_marks.all().size());
    // A poll that ended after an event puts its mark before that event's:
    // the rows kept are read again (a view repaints only those it shows).
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(std::min(m_rows, rows) - 1, ColumnCount - 1));
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

int MarkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int MarkListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MarkListModel::data(const QModelIndex& index, int role) const
{
    const auto marks = m_marks.all();
    if (!index.isValid() || index.row() >= m_rows ||
        static_cast<std::size_t>(index.row()) >= marks.size())
        return {};
    const HistoryMark& mark = marks[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case KindColumn:
            return markKindText(mark.kind);
        case TimeColumn:
            return wallTimeText(mark.wallAt);
        case DetailColumn:
            return markDetailText(mark);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return markTip(mark);
    case PollRole:
        return QVariant::fromValue<qulonglong>(mark.poll);
    default:
        return {};
    }
}

QVariant MarkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KindColumn:
        return tr("Mark");
    case TimeColumn:
        return tr("Time");
    case DetailColumn:
        return tr("Detail");
    default:
        return {};
    }
}

} // namespace pexa::timeline
