// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSlider;

namespace pexa {

class IndicatorLamp;

// Thin adapters that give the controller and the frame view exactly the
// operations they use on the window's controls, and nothing of Qt's widget
// API. Each refers to a widget the window owns; main thread only.

class TextField
{
public:
    // How setIntValue() shows a number: "80", or a register byte as
    // "0x50 (80)".
    enum class IntFormat
    {
        Decimal,
        HexAndDecimal
    };

    explicit TextField(QLineEdit& field, IntFormat format = IntFormat::Decimal)
        : m_field(field), m_format(format)
    {
    }
    void setStringValue(const QString& text);
    QString stringValue() const;
    void setIntValue(int value);
    void setFloatValue(float value); // shown with one decimal

    // Widen the field, where it needs it, to show whole each value from 0 to
    // highest, as setIntValue() or setFloatValue() shows it: however narrow
    // the window, no value is cut.
    void makeRoomForInts(int highest);
    void makeRoomForFloats(float highest);

private:
    QString intText(int value) const;
    static QString floatText(float value);
    void makeRoomFor(const QStringList& texts);

    QLineEdit& m_field;
    IntFormat m_format;
};

// The console: read-only for the operator, text always goes in at the end.
// Every "\r" ends a line. It keeps the last kMaxLines lines, the oldest going
// first. The view follows the end while it stands there; scrolled up, it
// stays on the text the operator is reading.
class TextView
{
public:
    static constexpr int kMaxLines = 10'000;

    explicit TextView(QPlainTextEdit& view);
    void insertText(const QString& text);
    void setNeedsDisplay(bool needed);
    void displayIfNeeded(); // redraws now when marked

private:
    QPlainTextEdit& m_view;
    bool m_needsDisplay = false;
};

// Drawn flat (see FlatLevelStyle): the application's style makes every
// repaint of a progress bar costly. A progress bar takes no input.
class LevelIndicator
{
public:
    explicit LevelIndicator(QProgressBar& bar);
    void setIntValue(int value);

private:
    QProgressBar& m_bar;
};

// Shows a register: click, drag, wheel and keys leave it as the device set
// it; hovering shows its tool tip.
class Slider
{
public:
    explicit Slider(QSlider& slider);
    void setIntValue(int value);

private:
    QSlider& m_slider;
};

// A register bit shown by a lamp, lit while highlighted.
class Lamp
{
public:
    explicit Lamp(IndicatorLamp& lamp) : m_lamp(lamp) {}
    void highlight(bool highlighted);

private:
    IndicatorLamp& m_lamp;
};

class Button
{
public:
    explicit Button(QAbstractButton& button) : m_button(button) {}
    // 1 while on, 0 while off.
    int state() const;

private:
    QAbstractButton& m_button;
};

} // namespace pexa
