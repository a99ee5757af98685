// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace pexa {

// A label for a one-line plain text of any length, such as a device path in
// the status bar: it asks its layout for little room, so that a long text
// never widens the window, and where it gets less room than the text needs
// it shows the text elided (see Elision.h). In the middle by default, where
// a path's start and its distinguishing end both stay in view.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    // Elides at the end instead, and never shows less than this start of
    // the text, so that the label still says what it is about.
    void elideAfter(const QString& start);

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
    QString m_start;
};

} // namespace pexa
