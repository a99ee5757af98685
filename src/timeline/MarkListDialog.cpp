// SPDX-License-Identifier: MIT
#include "timeline/MarkListDialog.h"

#include "timeline/MarkListModel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace pexa::timeline {

MarkListDialog::MarkListDialog(const HistoryMarks& marks, QWidget* parent)
    : QDialog(parent), m_model(new MarkListModel(marks, this)), m_list(new QTreeView(this))
{
    setObjectName(QStringLiteral("markListDialog"));
    setWindowTitle(tr("History marks"));
    setAccessibleName(tr("History marks"));
    setModal(false);

    m_list->setObjectName(QStringLiteral("markList"));
    m_list->setAccessibleName(tr("Marks"));
    m_list->setAccessibleDescription(
        tr("Every fault, change of the link and gap the history holds, oldest first; Enter "
           "shows the mark's poll"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionResizeMode(MarkListModel::KindColumn,
                                           QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(MarkListModel::TimeColumn,
                                           QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    connect(m_list, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        emit chosen(index.data(MarkListModel::PollRole).toULongLong());
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Enter is the list's, to show a mark, not the dialog's to close it.
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setAutoDefault(false);
    close->setDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    m_list->setFocus();
}

void MarkListDialog::marksCaughtUp()
{
    const QScrollBar* bar = m_list->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    m_model->marksCaughtUp();
    if (atEnd)
        m_list->scrollToBottom();
}

} // namespace pexa::timeline
