// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSlider;

namespace pexa {

// Thin adapters that give the controller and the frame view exactly the
// operations they use on the window's controls, and nothing of Qt's widget
// API. Each refers to a widget the window owns; main thread only.

class TextField
{
public:
    explicit TextField(QLineEdit& field) : m_field(field) {}
    void setStringValue(const QString& text);
    QString stringValue() const;
    void setIntValue(int value);
    void setFloatValue(float value); // shown with one decimal

private:
    QLineEdit& m_field;
};

// The console: read-only for the operator, text always goes in at the end and
// the view follows the end. Every "\r" ends a line.
class TextView
{
public:
    explicit TextView(QPlainTextEdit& view);
    void insertText(const QString& text);
    void setNeedsDisplay(bool needed);
    void displayIfNeeded(); // redraws now when marked

private:
    QPlainTextEdit& m_view;
    bool m_needsDisplay = false;
};

class LevelIndicator
{
public:
    explicit LevelIndicator(QProgressBar& bar) : m_bar(bar) {}
    void setIntValue(int value);

private:
    QProgressBar& m_bar;
};

class Slider
{
public:
    explicit Slider(QSlider& slider) : m_slider(slider) {}
    void setIntValue(int value);

private:
    QSlider& m_slider;
};

class Button
{
public:
    explicit Button(QAbstractButton& button) : m_button(button) {}
    // Drawn pressed while highlighted; the on/off state does not change.
    void highlight(bool highlighted);
    // 1 while on, 0 while off.
    int state() const;

private:
    QAbstractButton& m_button;
};

} // namespace pexa
