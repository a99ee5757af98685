// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <cstdint>

class QTreeView;

namespace pexa {
class HistoryMarks;
}

namespace pexa::timeline {

class MarkListModel;

// The history's marks as a list beside the window, kept up to date as marks
// come; Enter or a double-click on one asks to show its poll. Not modal:
// the window goes on polling and can be used while it is open.
class MarkListDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit MarkListDialog(const HistoryMarks& marks, QWidget* parent = nullptr);

    // After the marks' catchUp(). A list scrolled to its end stays there.
    void marksCaughtUp();

signals:
    void chosen(std::uint64_t poll);

private:
    MarkListModel* m_model;
    QTreeView* m_list;
};

} // namespace pexa::timeline
