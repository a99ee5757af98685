// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace pexa {

// A label for a one-line plain text of any length, such as a device path in
// the status bar: it asks its layout for little room, so that a long text
// never widens the window, and where it gets less room than the text needs
// it shows the text elided (see Elision.h). In the middle by default, where
// a path's start and its distinguishing end both stay in view. A short text
// (a /dev/ttyUSB0) it asks to show whole, a longer one a short text's room.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // Elides at the end instead, and never shows less than this start of
    // the text, so that the label still says what it is about.
    void elideAfter(const QString& start);
    // Never elides the last characters of the text, such as the speed after
    // a path, which cut would read as another speed: the rest of the text
    // gives way alone. The next text keeps as many whole, until told again.
    void keepEndWhole(qsizetype characters);
    // The text as the label shows it in its room: whole, or elided.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
    QString m_start;
    qsizetype m_endKept = 0;
};

} // namespace pexa
