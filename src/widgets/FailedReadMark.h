// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QString>

class QWidget;

namespace pexa {

// Marks a control whose read failed at the poll the window shows from its
// history: a red outline drawn over the control and a sentence added to its
// accessible description, both gone once unmarked. The outline exists only
// while marked, so an unmarked control has no child more than before.
class FailedReadMark final
{
public:
    // sentence: what the description gains while marked.
    FailedReadMark(QWidget& control, QString sentence);

    void setMarked(bool marked);
    bool isMarked() const { return !m_outline.isNull(); }

private:
    QWidget& m_control;
    QString m_sentence;
    QPointer<QWidget> m_outline;
    QString m_description;
};

} // namespace pexa
