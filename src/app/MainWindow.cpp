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
#include "widgets/FindControl.h"
#include "widgets/IndicatorLamp.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace pexa {

namespace {
// The meter counts the 0.05 s timer's ticks, 20 a second, and any Poll once
// clicks between them: never 100 a second.
constexpr float kMostPollsPerSecond = 99.9F;

// The control of MainWindow.ui that shows each value a poll drives. A new
// register's value needs a row here and its widget in the .ui: a level
// (QProgressBar), a slider, a lamp or a text field.
using protocol::PolledValue;
constexpr std::array<std::pair<PolledValue, const char*>, protocol::kPolledValueCount>
    kValueControls{{
        {PolledValue::Button1, "myBut1"},
        {PolledValue::Button2, "myBut2"},
        {PolledValue::Button3, "myBut3"},
        {PolledValue::XSlider, "myXSlider"},
        {PolledValue::YSlider, "myYSlider"},
        {PolledValue::XLevel, "myXLevel"},
        {PolledValue::YLevel, "myYLevel"},
        {PolledValue::ZLevel, "myZLevel"},
    }};

// A value the table leaves out would show nowhere: each has one control.
constexpr bool bindsEveryValueOnce()
{
    for (std::size_t value = 0; value < protocol::kPolledValueCount; ++value) {
        int controls = 0;
        for (const auto& [bound, objectName] : kValueControls) {
            if (static_cast<std::size_t>(bound) == value && objectName != nullptr)
                ++controls;
        }
        if (controls != 1)
            return false;
    }
    return true;
}
static_assert(bindsEveryValueOnce(), "kValueControls: one control for every PolledValue");

// A control of a kind that shows no value is a mistake in the window itself.
[[noreturn]] void showsNoValue(const char* objectName)
{
    std::fprintf(stderr, "pexa: the control \"%s\" is no level, slider, lamp or text field\n",
                 objectName);
    std::abort();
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

ValueSink& MainWindow::valueSinkFor(const char* objectName)
{
    QWidget* control = &findControl<QWidget>(*this, objectName);
    if (auto* bar = qobject_cast<QProgressBar*>(control))
        m_valueSinks.push_back(std::make_unique<LevelIndicator>(*bar));
    else if (auto* slider = qobject_cast<QSlider*>(control))
        m_valueSinks.push_back(std::make_unique<Slider>(*slider));
    else if (auto* lamp = qobject_cast<IndicatorLamp*>(control))
        m_valueSinks.push_back(std::make_unique<Lamp>(*lamp));
    else if (auto* field = qobject_cast<QLineEdit*>(control))
        m_valueSinks.push_back(std::make_unique<TextField>(*field));
    else
        showsNoValue(objectName);
    return *m_valueSinks.back();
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
    for (const auto& [value, objectName] : kValueControls)
        frontEnd.poll.values.at(static_cast<std::size_t>(value)) = &valueSinkFor(objectName);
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
