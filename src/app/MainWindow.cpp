// SPDX-License-Identifier: MIT
#include "app/MainWindow.h"

#include "app/DeviceCompletion.h"
#include "app/ExportActions.h"
#include "app/LinkStatusBar.h"
#include "ui_MainWindow.h"
#include "view/PexaView.h"
#include "widgets/AboutPexa.h"
#include "widgets/CheckedLook.h"
#include "widgets/ConsoleActions.h"
#include "widgets/Controls.h"

#include <cstdint>
#include <limits>

namespace pexa {

namespace {
// The meter counts the 0.05 s timer's ticks, 20 a second, and any Poll once
// clicks between them: never 100 a second.
constexpr float kMostPollsPerSecond = 99.9F;

template <typename Adapter, typename Widget, typename... Options>
Adapter* keep(std::vector<std::unique_ptr<Adapter>>& owner, Widget* widget, Options... options)
{
    owner.push_back(std::make_unique<Adapter>(*widget, options...));
    return owner.back().get();
}
} // namespace

MainWindow::MainWindow(AppServices services, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()),
      m_controller(std::make_unique<AppController>(services))
{
    m_ui->setupUi(this);
    connectControls();
    connectActions();
    m_exports = std::make_unique<ExportActions>(
        *this, *m_ui->myView, *m_ui->outputTextView,
        ExportActions::Actions{.saveFrame = *m_ui->actionSaveFrame,
                               .copyFrame = *m_ui->actionCopyFrame,
                               .saveConsole = *m_ui->actionSaveConsole});
    m_ui->myView->start();
    m_controller->start();
    addAroundTheControls(services);
}

// The controller goes first: it closes the device while the window's
// controls it refers to still exist.
MainWindow::~MainWindow()
{
    m_controller->linkStatus().changed = nullptr;
    m_controller.reset();
}

void MainWindow::connectControls()
{
    auto& ui = *m_ui;
    auto& c = *m_controller;
    c.inputTextField = keep(m_textFields, ui.inputTextField);
    c.deviceTextField = keep(m_textFields, ui.deviceTextField);
    m_console = std::make_unique<TextView>(*ui.outputTextView);
    c.outputTextView = m_console.get();
    c.frameView = ui.myView;
    c.xLevel = keep(m_levels, ui.myXLevel);
    c.yLevel = keep(m_levels, ui.myYLevel);
    c.zLevel = keep(m_levels, ui.myZLevel);
    c.xSlider = keep(m_sliders, ui.myXSlider);
    c.ySlider = keep(m_sliders, ui.myYSlider);
    c.button1Lamp = keep(m_lamps, ui.myBut1);
    c.button2Lamp = keep(m_lamps, ui.myBut2);
    c.button3Lamp = keep(m_lamps, ui.myBut3);
    c.ident0Field = keep(m_textFields, ui.myText1, TextField::IntFormat::HexAndDecimal);
    c.ident1Field = keep(m_textFields, ui.myText2, TextField::IntFormat::HexAndDecimal);
    c.pollRateField = keep(m_textFields, ui.myText3);
    for (TextField* registerField : {c.ident0Field, c.ident1Field})
        registerField->makeRoomForInts(std::numeric_limits<std::uint8_t>::max());
    c.pollRateField->makeRoomForFloats(kMostPollsPerSecond);
    c.runButton = keep(m_buttons, ui.myButRun);
    ui.myView->flipXButton = keep(m_buttons, ui.butFlipx);
    ui.myView->flipYButton = keep(m_buttons, ui.butFlipy);
}

void MainWindow::connectActions()
{
    auto& ui = *m_ui;
    AppController* c = m_controller.get();
    connect(ui.openButton, &QPushButton::clicked, this, [c] { c->chooseDevice(); });
    connect(ui.deviceTextField, &QLineEdit::returnPressed, this, [c] { c->chooseDevice(); });
    connect(ui.sendButton, &QPushButton::clicked, this, [c] { c->send(); });
    connect(ui.inputTextField, &QLineEdit::returnPressed, this, [c] { c->send(); });
    connect(ui.listPortsButton, &QPushButton::clicked, this, [c] { c->listDevices(); });
    connect(ui.getButton, &QPushButton::clicked, this, [c] { c->get(); });
    connect(ui.myButRun, &QPushButton::toggled, this, [c] { c->run(); });
    connect(ui.pollOnceButton, &QPushButton::clicked, this, [c] { c->poll(); });
    // The picture turns as soon as a flip is pressed, not at the next frame.
    connect(ui.butFlipx, &QPushButton::toggled, ui.myView, qOverload<>(&QWidget::update));
    connect(ui.butFlipy, &QPushButton::toggled, ui.myView, qOverload<>(&QWidget::update));
    // Quit is the same orderly end as closing the window.
    connect(ui.actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui.actionAbout, &QAction::triggered, this, [this] { showAbout(*this); });
    connect(ui.actionMakeLineRaw, &QAction::triggered, this, [c] { c->makeLineRaw(); });
}

// What the window offers around the controls: the link's status, device
// completion, visible toggle states, a console to read, and the icon.
void MainWindow::addAroundTheControls(AppServices services)
{
    auto& ui = *m_ui;
    for (QAbstractButton* toggle :
         std::initializer_list<QAbstractButton*>{ui.myButRun, ui.butFlipx, ui.butFlipy})
        showCheckedStrongly(*toggle);
    setUpConsole(*ui.outputTextView, *ui.clearConsoleButton);
    m_deviceCompletion = std::make_unique<DeviceCompletion>(*ui.deviceTextField, services.portList);
    m_linkStatusBar = std::make_unique<LinkStatusBar>(*ui.statusbar, *ui.actionMakeLineRaw);
    LinkStatus& status = m_controller->linkStatus();
    status.changed = [this, &status] { m_linkStatusBar->show(status); };
    m_linkStatusBar->show(status);
    setWindowIcon(applicationIcon());
}

} // namespace pexa
