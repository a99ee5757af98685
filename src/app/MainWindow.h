// SPDX-License-Identifier: MIT
#pragma once

#include "controller/AppController.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainWindow;
}

namespace pexa {

class Button;
class DeviceCompletion;
class ExportActions;
class Lamp;
class LevelIndicator;
class LinkStatusBar;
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
    explicit MainWindow(AppServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppController& controller() { return *m_controller; }
    ExportActions& exports() { return *m_exports; }

private:
    void connectControls();
    void connectActions();
    void addAroundTheControls(AppServices services);

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::vector<std::unique_ptr<TextField>> m_textFields;
    std::unique_ptr<TextView> m_console;
    std::vector<std::unique_ptr<LevelIndicator>> m_levels;
    std::vector<std::unique_ptr<Slider>> m_sliders;
    std::vector<std::unique_ptr<Button>> m_buttons;
    std::vector<std::unique_ptr<Lamp>> m_lamps;
    std::unique_ptr<LinkStatusBar> m_linkStatusBar;
    std::unique_ptr<DeviceCompletion> m_deviceCompletion;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<ExportActions> m_exports;
};

} // namespace pexa
