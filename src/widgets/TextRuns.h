// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <unordered_map>

class QPainter;
class QRectF;

namespace pexa {

// Draws one-line, left-to-right texts that change with every poll mostly in
// their numbers ("polls 429 · frames 429", a level's value) without laying
// them out each time: shaping a text is most of what drawing it costs. Each
// digit and each run of other characters is laid out once and kept, and a
// text is drawn as its runs side by side. Digits have no kerning against
// their neighbours in the fonts a window uses, so the pixels are those of
// QPainter::drawText().
class TextRuns
{
public:
    // The advance of text in font.
    qreal width(const QString& text, const QFont& font);
    // Draws text into rect, placed by alignment as QPainter::drawText()
    // places it, in the painter's pen.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);

private:
    struct Run
    {
        QList<QGlyphRun> glyphs; // positions from the line's top left
        qreal advance = 0;
        qreal height = 0;
    };

    struct Extent
    {
        qreal width = 0;
        qreal height = 0;
    };

    const Run& laidOut(QStringView run, const QFont& font);
    Extent extent(const QString& text, const QFont& font);
    template <typename Visit> void forEachRun(const QString& text, const QFont& font, Visit visit);

    // Looked up by the run's view into the text, so that finding a run
    // copies none of it: a text of dozens of runs is drawn several times a
    // second.
    struct RunHash
    {
        using is_transparent = void;
        std::size_t operator()(QStringView run) const { return qHash(run); }
    };
    std::unordered_map<QString, Run, RunHash, std::equal_to<>> m_runs;
    QFont m_font;
};

} // namespace pexa
