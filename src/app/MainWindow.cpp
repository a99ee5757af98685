// SPDX-License-Identifier: MIT
#include "app/MainWindow.h"

#include "app/DeviceCompletion.h"
#include "app/ExportActions.h"
#include "app/LinkStatusBar.h"
#include "app/WireLogAction.h"
#include "ui_MainWindow.h"
#include "view/PexaView.h"
#include "widgets/AboutPexa.h"
#include "widgets/CheckedLook.h"
#include "widgets/ConsoleActions.h"
#include "widgets/Controls.h"
#include "widgets/IndicatorLamp.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace pexa {

namespace {
// The meter counts the 0.05 s timer's ticks, 20 a second, and any Poll once
// clicks between them: never 100 a second.
constexpr float kMostPollsPerSecond = 99.9F;

// The control of MainWindow.ui that shows each value a poll reads: a new
// value needs its case here (the build fails without one) and its widget.
std::unique_ptr<ValueSink> valueControl(Ui::MainWindow& ui, protocol::DeviceValue value)
{
    using enum protocol::DeviceValue;
    switch (value) {
    case Bit7:
        return std::make_unique<Lamp>(*ui.myBut1);
    case Bit2:
        return std::make_unique<Lamp>(*ui.myBut2);
    case Bit4:
        return std::make_unique<Lamp>(*ui.myBut3);
    case X3:
        return std::make_unique<Slider>(*ui.myXSlider);
    case Y4:
        return std::make_unique<Slider>(*ui.myYSlider);
    case X5:
        return std::make_unique<LevelIndicator>(*ui.myXLevel);
    case Y6:
        return std::make_unique<LevelIndicator>(*ui.myYLevel);
    case Z:
        return std::make_unique<LevelIndicator>(*ui.myZLevel);
    }
    return nullptr; // never: every value has its case above
}
} // namespace

MainWindow::MainWindow(AppServices services, ExportActions::FileNameChooser chooseFileName,
                       QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    m_linkStatusBar = std::make_unique<LinkStatusBar>(
        *m_ui->statusbar, LinkStatusBar::Actions{.makeLineRaw = *m_ui->actionMakeLineRaw,
                                                 .makeLineFast = *m_ui->actionMakeLineFast});
    m_session = std::make_unique<DeviceSession>(services, bindControls());
    connectActions();
    m_exports = std::make_unique<ExportActions>(
        *this, *m_ui->myView, *m_ui->outputTextView,
        ExportActions::Actions{.saveFrame = *m_ui->actionSaveFrame,
                               .copyFrame = *m_ui->actionCopyFrame,
                               .saveConsole = *m_ui->actionSaveConsole},
        chooseFileName);
    m_wireLog = std::make_unique<WireLogAction>(*this, *m_ui->actionRecordWireLog, *m_session,
                                                *m_linkStatusBar, std::move(chooseFileName));
    m_ui->myView->start();
    m_devicePath->setPath(kDefaultDevicePath);
    m_command->setText(QString::fromLatin1(kDefaultCommand));
    m_session->start();
    addAroundTheControls(services);
}

// The session goes first: it closes the device while the window's controls
// it shows its output on still exist.
MainWindow::~MainWindow()
{
    m_wireLog.reset();
    m_session.reset();
}

void MainWindow::setDevicePath(const std::string& path)
{
    m_devicePath->setPath(path);
}

FrontEnd MainWindow::bindControls()
{
    auto& ui = *m_ui;
    m_devicePath = std::make_unique<DevicePathField>(*ui.deviceTextField);
    m_command = std::make_unique<TextField>(*ui.inputTextField);
    m_console = std::make_unique<TextView>(*ui.outputTextView);
    m_ident0 = std::make_unique<TextField>(*ui.myText1, TextField::IntFormat::HexAndDecimal);
    m_ident1 = std::make_unique<TextField>(*ui.myText2, TextField::IntFormat::HexAndDecimal);
    m_pollRate = std::make_unique<TextField>(*ui.myText3);
    for (TextField* registerField : {m_ident0.get(), m_ident1.get()})
        registerField->makeRoomForInts(std::numeric_limits<std::uint8_t>::max());
    m_pollRate->makeRoomForFloats(kMostPollsPerSecond);
    for (QAbstractButton* flip : std::initializer_list<QAbstractButton*>{ui.butFlipx, ui.butFlipy})
        m_flipButtons.push_back(std::make_unique<Button>(*flip));
    ui.myView->flipXButton = m_flipButtons[0].get();
    ui.myView->flipYButton = m_flipButtons[1].get();

    FrontEnd frontEnd{.devicePath = *m_devicePath,
                      .command = *m_command,
                      .console = *m_console,
                      .poll = {.frame = *ui.myView, .values = {}, .pollRate = *m_pollRate},
                      .ident0 = *m_ident0,
                      .ident1 = *m_ident1,
                      .linkStatus = *m_linkStatusBar};
    for (std::size_t value = 0; value < protocol::kDeviceValueCount; ++value) {
        m_valueSinks.push_back(valueControl(ui, static_cast<protocol::DeviceValue>(value)));
        frontEnd.poll.values.at(value) = m_valueSinks.back().get();
    }
    return frontEnd;
}

void MainWindow::connectActions()
{
    auto& ui = *m_ui;
    DeviceSession* s = m_session.get();
    connect(ui.openButton, &QPushButton::clicked, this, [s] { s->chooseDevice(); });
    connect(ui.deviceTextField, &QLineEdit::returnPressed, this, [s] { s->chooseDevice(); });
    connect(ui.sendButton, &QPushButton::clicked, this, [s] { s->send(); });
    connect(ui.inputTextField, &QLineEdit::returnPressed, this, [s] { s->send(); });
    connect(ui.listPortsButton, &QPushButton::clicked, this, [s] { s->listDevices(); });
    connect(ui.getButton, &QPushButton::clicked, this, [s] { s->get(); });
    connect(ui.myButRun, &QPushButton::toggled, this, [s](bool on) { s->run(on); });
    connect(ui.pollOnceButton, &QPushButton::clicked, this, [s] { s->poll(); });
    // The picture turns as soon as a flip is pressed, not at the next frame.
    connect(ui.butFlipx, &QPushButton::toggled, ui.myView, qOverload<>(&QWidget::update));
    connect(ui.butFlipy, &QPushButton::toggled, ui.myView, qOverload<>(&QWidget::update));
    // Quit is the same orderly end as closing the window.
    connect(ui.actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui.actionAbout, &QAction::triggered, this, [this] { showAbout(*this); });
    connect(ui.actionMakeLineRaw, &QAction::triggered, this, [s] { s->makeLineRaw(); });
    connect(ui.actionMakeLineFast, &QAction::triggered, this, [s] { s->makeLineFast(); });
}

// What the window offers around the controls: device completion, visible
// toggle states, a console to read, and the icon.
void MainWindow::addAroundTheControls(AppServices services)
{
    auto& ui = *m_ui;
    for (QAbstractButton* toggle :
         std::initializer_list<QAbstractButton*>{ui.myButRun, ui.butFlipx, ui.butFlipy})
        showCheckedStrongly(*toggle);
    setUpConsole(*ui.outputTextView, *ui.clearConsoleButton);
    m_deviceCompletion =
        std::make_unique<DeviceCompletion>(*ui.deviceTextField, *m_devicePath, services.portList);
    setWindowIcon(applicationIcon());
}

} // namespace pexa
