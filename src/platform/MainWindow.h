// SPDX-License-Identifier: MIT
#pragma once

#include "AppController.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainWindow;
}

namespace pexa {

class Button;
class LevelIndicator;
class Slider;
class TextField;
class TextView;

// The window, built from MainWindow.ui: creates the control adapters and the
// controller, connects every outlet and action, then wakes the view and the
// controller. The only place that knows the window comes from a .ui file.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(AppServices services = AppServices::system(), QWidget* parent = nullptr);
    ~MainWindow() override;

    AppController& controller() { return *m_controller; }

private:
    void connectOutlets();
    void connectActions();

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::vector<std::unique_ptr<TextField>> m_textFields;
    std::unique_ptr<TextView> m_console;
    std::vector<std::unique_ptr<LevelIndicator>> m_levels;
    std::vector<std::unique_ptr<Slider>> m_sliders;
    std::vector<std::unique_ptr<Button>> m_buttons;
    std::unique_ptr<AppController> m_controller;
};

} // namespace pexa
