// SPDX-License-Identifier: MIT
#include "widgets/ElidingLabel.h"

#include "widgets/Elision.h"

#include <QFontMetrics>

#include <algorithm>

namespace pexa {

namespace {
// A text no wider than this many average characters, as a device's own path
// (not a by-id link) is, asks for its room whole: the texts beside it give
// way first.
constexpr int kShortTextCharacters = 24;
constexpr char16_t kEllipsis = u'\u2026';
} // namespace

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::elideAfter(const QString& start)
{
    m_mode = Qt::ElideRight;
    m_start = start;
    updateGeometry();
}

void ElidingLabel::keepEndWhole(qsizetype characters)
{
    if (characters == m_endKept)
        return;
    m_endKept = characters;
    updateGeometry();
    update();
}

QString ElidingLabel::shownText() const
{
    const int room = contentsRect().width();
    if (fontMetrics().horizontalAdvance(text()) <= room)
        return text();
    const QString end = text().right(m_endKept);
    return fontMetrics().elidedText(text().chopped(end.size()), m_mode,
                                    room - fontMetrics().horizontalAdvance(end)) +
           end;
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const QFontMetrics metrics = fontMetrics();
    int least = 0;
    if (m_start.isEmpty()) {
        const QString end = text().right(m_endKept);
        const int shortText = metrics.averageCharWidth() * kShortTextCharacters;
        least = metrics.horizontalAdvance(end) +
                std::min(metrics.horizontalAdvance(text().chopped(end.size())), shortText);
    } else {
        least = metrics.horizontalAdvance(m_start + QChar(kEllipsis));
    }
    return {std::min(whole.width(), least + contentsMargins().left() + contentsMargins().right()),
            whole.height()};
}

bool ElidingLabel::event(QEvent* event)
{
    return showWholeTextTip(*this, *event) || QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    if (isElided(*this))
        drawShown(*this, shownText());
    else
        QLabel::paintEvent(event);
}

} // namespace pexa
