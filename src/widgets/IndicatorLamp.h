// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace pexa {

// A display-only lamp with a label: lit while the state it shows is on. It
// takes no clicks and no focus but shows its tool tip, and assistive
// technology sees a read-only check box, checked while lit. Setting the state
// it already shows costs nothing; a change repaints the lamp, and only the
// lamp, at the next display pass.
class IndicatorLamp : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool lit READ isLit WRITE setLit)

public:
    explicit IndicatorLamp(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool isLit() const { return m_lit; }
    void setLit(bool lit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The lamp's disc, in widget coordinates.
    QRect lampRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_lit = false;
};

} // namespace pexa
