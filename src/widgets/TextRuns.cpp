// SPDX-License-Identifier: MIT
#include "widgets/TextRuns.h"

#include <QPainter>
#include <QRectF>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>

namespace pexa {

namespace {
// Enough for the digits and the fixed words of a few texts; a font or a
// set of texts that fills it starts it afresh.
constexpr std::size_t kMostRuns = 256;
// Wider than any one-line text, so a run is never broken.
constexpr qreal kUnboundedWidth = 1e7;

// Where the next run starts: a digit is a run of its own.
qsizetype runEnd(const QString& text, qsizetype start)
{
    if (text.at(start).isDigit())
        return start + 1;
    qsizetype end = start + 1;
    while (end < text.size() && !text.at(end).isDigit())
        ++end;
    return end;
}
} // namespace

const TextRuns::Run& TextRuns::laidOut(QStringView run, const QFont& font)
{
    if (font != m_font || m_runs.size() >= kMostRuns) {
        m_runs.clear();
        m_font = font;
    }
    if (const auto found = m_runs.find(run); found != m_runs.end())
        return found->second;
    const QString key = run.toString();
    QTextLayout layout(key, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kUnboundedWidth);
    layout.endLayout();
    return m_runs
        .emplace(key, Run{.glyphs = layout.glyphRuns(),
                          .advance = line.naturalTextWidth(),
                          .height = line.height()})
        .first->second;
}

template <typename Visit>
void TextRuns::forEachRun(const QString& text, const QFont& font, Visit visit)
{
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = runEnd(text, start);
        visit(laidOut(QStringView(text).sliced(start, end - start), font));
        start = end;
    }
}

TextRuns::Extent TextRuns::extent(const QString& text, const QFont& font)
{
    Extent extent;
    forEachRun(text, font, [&](const Run& run) {
        extent.width += run.advance;
        extent.height = std::max(extent.height, run.height);
    });
    return extent;
}

qreal TextRuns::width(const QString& text, const QFont& font)
{
    return extent(text, font).width;
}

void TextRuns::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment,
                    const QString& text)
{
    const QFont& font = painter.font();
    const Extent size = extent(text, font);
    qreal x = rect.left();
    if (alignment.testFlag(Qt::AlignHCenter))
        x += (rect.width() - size.width) / 2;
    else if (alignment.testFlag(Qt::AlignRight))
        x += rect.width() - size.width;
    qreal y = rect.top();
    if (alignment.testFlag(Qt::AlignVCenter))
        y += (rect.height() - size.height) / 2;
    else if (alignment.testFlag(Qt::AlignBottom))
        y += rect.height() - size.height;
    // The runs go out as one glyph run a font: each drawGlyphRun() has a cost
    // of its own, whatever its length. Their glyphs are gathered first and
    // handed over once.
    struct Joined
    {
        QGlyphRun glyphs;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    QVarLengthArray<Joined, 2> joined;
    qreal offset = 0;
    forEachRun(text, font, [&](const Run& run) {
        for (const QGlyphRun& glyphs : run.glyphs) {
            if (joined.isEmpty() || joined.back().glyphs.rawFont() != glyphs.rawFont() ||
                joined.back().glyphs.flags() != glyphs.flags())
                joined.append({.glyphs = glyphs, .indexes = {}, .positions = {}});
            Joined& last = joined.back();
            last.indexes.append(glyphs.glyphIndexes());
            for (const QPointF& position : glyphs.positions())
                last.positions.append({position.x() + offset, position.y()});
        }
        offset += run.advance;
    });
    for (Joined& run : joined) {
        run.glyphs.setGlyphIndexes(run.indexes);
        run.glyphs.setPositions(run.positions);
        painter.drawGlyphRun(QPointF(x, y), run.glyphs);
    }
}

} // namespace pexa
