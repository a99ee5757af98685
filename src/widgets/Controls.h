// SPDX-License-Identifier: MIT
#pragma once

#include "core/sinks/Sinks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSlider;

namespace pexa {

class IndicatorLamp;

// Thin adapters that give the core (through its sinks) and the frame view
// exactly the operations they use on the window's controls, and nothing of
// Qt's widget API. Each refers to a widget the window owns; main thread only.

class TextField final : public ValueSink, public DecimalSink
{
public:
    // How setValue() shows a number: "80", or a register byte as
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
    void setText(const QString& text);
    QString text() const;
    void setValue(int value) override;
    void setOneDecimal(float value) override; // shown with one decimal

    // Widen the field, where it needs it, to show whole each value from 0 to
    // highest, as setValue() or setOneDecimal() shows it: however narrow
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

// The Device field. A path set here is a file's name as bytes (from the
// command line, from the device list): the field shows it as
// text::printable() gives it, laid out left to right, and keeps the bytes
// behind it while the operator leaves it unedited. Text typed in it is taken
// as it reads, as UTF-8: never unescaped.
class DevicePathField final
{
public:
    explicit DevicePathField(QLineEdit& field);
    void setPath(std::string path);
    std::string path() const;
    // changed runs whenever path() may give another path: at every edit,
    // every new text and every path set.
    void whenChanged(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    void tellChanged() const;

    QLineEdit& m_field;
    std::function<void()> m_changed;
    std::string m_path;
    // What the field showed of m_path; another text means an edit.
    QString m_shown;
};

// The console: read-only for the operator, text always goes in at the end.
// Every "\r" ends a line. It keeps the last kMaxLines lines, the oldest going
// first. The view follows the end while it stands there; scrolled up, it
// stays on the text the operator is reading.
class TextView final : public MessageSink
{
public:
    static constexpr int kMaxLines = 10'000;

    explicit TextView(QPlainTextEdit& view);
    // The next pass of the event loop repaints the console.
    void append(const QString& text) override;
    void showNow() override; // repaints it at once

private:
    QPlainTextEdit& m_view;
};

// Drawn flat (see FlatLevelStyle): the application's style makes every
// repaint of a progress bar costly. A progress bar takes no input.
class LevelIndicator final : public ValueSink
{
public:
    explicit LevelIndicator(QProgressBar& bar);
    void setValue(int value) override;

private:
    QProgressBar& m_bar;
};

// Shows a signed value, -128..127, on a 0..255 slider, a 0 mid-way: click,
// drag, wheel and keys leave it as the device set it; hovering shows its
// tool tip.
class Slider final : public ValueSink
{
public:
    explicit Slider(QSlider& slider);
    void setValue(int value) override;

private:
    QSlider& m_slider;
};

// A register bit shown by a lamp, lit while the bit is set: as a value, lit
// while it is not 0.
class Lamp final : public ValueSink
{
public:
    explicit Lamp(IndicatorLamp& lamp) : m_lamp(lamp) {}
    void setLit(bool lit);
    void setValue(int value) override { setLit(value != 0); }

private:
    IndicatorLamp& m_lamp;
};

class Button
{
public:
    explicit Button(QAbstractButton& button) : m_button(button) {}
    // Pressed in: a toggle that is on.
    bool isOn() const;

private:
    QAbstractButton& m_button;
};

} // namespace pexa
