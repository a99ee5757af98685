// SPDX-License-Identifier: MIT
#include "app/MainWindow.h"

#include "app/DeviceCompletion.h"
#include "app/ExportActions.h"
#include "app/HistoryExportAction.h"
#include "app/LinkStatusBar.h"
#include "app/PaneRefresh.h"
#include "app/PastView.h"
#include "app/SpanReadout.h"
#include "app/TimeCursorKeys.h"
#include "app/WireLogAction.h"
#include "core/HistoryCursors.h"
#include "core/PollHistory.h"
#include "timeline/MarkListDialog.h"
#include "timeline/Timeline.h"
#include "timeline/TimelinePane.h"
#include "ui_MainWindow.h"
#include "view/PexaView.h"
#include "widgets/AboutPexa.h"
#include "widgets/CheckedLook.h"
#include "widgets/ConsoleActions.h"
#include "widgets/Controls.h"
#include "widgets/IndicatorLamp.h"

#include <QCoreApplication>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pexa {

namespace {
// The device path and command the window starts with.
constexpr const char* kDefaultDevicePath = "/dev/cu.usbserial-A9005aSo";
constexpr const char* kDefaultCommand = "ati";
// What a title bar and a desktop panel take of a screen's height, each.
constexpr int kDecorationHeight = 32;

// The meter counts the 0.05 s timer's ticks, 20 a second, and any Poll once
// clicks between them: never 100 a second.
constexpr float kMostPollsPerSecond = 99.9F;

// The control of MainWindow.ui that shows each value a poll reads. A new
// value needs its widget there and its line here: the build fails while a
// value has no control, or two, or its widget is missing or of a kind no
// adapter shows.
using protocol::DeviceValue;
constexpr std::tuple kValueControls{
    std::pair{DeviceValue::Bit7, &Ui::MainWindow::myBut1},
    std::pair{DeviceValue::Bit2, &Ui::MainWindow::myBut2},
    std::pair{DeviceValue::Bit4, &Ui::MainWindow::myBut3},
    std::pair{DeviceValue::X3, &Ui::MainWindow::myXSlider},
    std::pair{DeviceValue::Y4, &Ui::MainWindow::myYSlider},
    std::pair{DeviceValue::X5, &Ui::MainWindow::myXLevel},
    std::pair{DeviceValue::Y6, &Ui::MainWindow::myYLevel},
    std::pair{DeviceValue::Z, &Ui::MainWindow::myZLevel},
};

constexpr bool bindsEveryValueOnce()
{
    std::array<int, protocol::kDeviceValueCount> controls{};
    std::apply(
        [&](const auto&... control) {
            (++controls.at(static_cast<std::size_t>(control.first)), ...);
        },
        kValueControls);
    return std::ranges::all_of(controls, [](int count) { return count == 1; });
}
static_assert(bindsEveryValueOnce(), "kValueControls: one control for every DeviceValue");

// The adapter that shows a value on a widget of this kind.
template <typename Widget> std::unique_ptr<ValueSink> adapterOf(Widget& widget)
{
    if constexpr (std::is_base_of_v<QProgressBar, Widget>)
        return std::make_unique<LevelIndicator>(widget);
    else if constexpr (std::is_base_of_v<QSlider, Widget>)
        return std::make_unique<Slider>(widget);
    else if constexpr (std::is_base_of_v<IndicatorLamp, Widget>)
        return std::make_unique<Lamp>(widget);
    else
        return std::make_unique<TextField>(widget);
}

std::array<QWidget*, protocol::kDeviceValueCount> valueWidgets(Ui::MainWindow& ui)
{
    std::array<QWidget*, protocol::kDeviceValueCount> widgets{};
    std::apply(
        [&](const auto&... control) {
            ((widgets.at(static_cast<std::size_t>(control.first)) = ui.*control.second), ...);
        },
        kValueControls);
    return widgets;
}
} // namespace

MainWindow::MainWindow(AppServices services, ExportActions::FileNameChooser chooseFileName,
                       QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    m_paneRefresh = std::make_unique<PaneRefresh>(services.pollListener, [this] {
        if (m_historyPane != nullptr)
            m_historyPane->refresh();
    });
    services.pollListener = m_paneRefresh.get();
    m_linkStatusBar = std::make_unique<LinkStatusBar>(
        *m_ui->statusbar, LinkStatusBar::Actions{.makeLineRaw = *m_ui->actionMakeLineRaw,
                                                 .makeLineFast = *m_ui->actionMakeLineFast});
    m_cursors = new HistoryCursors(this);
    m_cursors->setObjectName(QStringLiteral("historyCursors"));
    m_session = std::make_unique<DeviceSession>(services, showingHistory(services, bindControls()));
    connectActions();
    m_exports = std::make_unique<ExportActions>(
        *this, *m_ui->myView, *m_ui->outputTextView,
        ExportActions::Actions{.saveFrame = *m_ui->actionSaveFrame,
                               .copyFrame = *m_ui->actionCopyFrame,
                               .saveConsole = *m_ui->actionSaveConsole},
        chooseFileName);
    m_wireLog = std::make_unique<WireLogAction>(*this, *m_ui->actionRecordWireLog, *m_session,
                                                *m_linkStatusBar, chooseFileName);
    if (services.history) {
        m_historyExport = std::make_unique<HistoryExportAction>(*this, *m_ui->actionExportHistory,
                                                                *services.history, *m_cursors,
                                                                std::move(chooseFileName));
    } else {
        m_ui->actionExportHistory->setEnabled(false);
    }
    m_ui->myView->start();
    m_devicePath->setPath(kDefaultDevicePath);
    m_command->setText(QString::fromLatin1(kDefaultCommand));
    m_session->start();
    addAroundTheControls(services);
    addHistoryPane(services.history);
}

// The session goes first: it closes the device while the window's controls
// it shows its output on still exist. The list of the marks reads the
// pane's marks, so it goes before the pane.
MainWindow::~MainWindow()
{
    delete m_markList;
    m_wireLog.reset();
    m_session.reset();
}

// The pane below the console, which gives way to the rest of the window
// when room is short. Without a history there is nothing to show, and the
// history's actions stay off.
void MainWindow::addHistoryPane(PollHistory* history)
{
    auto& ui = *m_ui;
    if (history == nullptr) {
        for (QAction* action : {ui.actionShowHistory, ui.actionFollowLive, ui.actionShowMarks,
                                ui.actionSaveHistoryImage, ui.actionClearHistory})
            action->setEnabled(false);
        ui.actionShowHistory->setChecked(false);
        return;
    }
    m_historyPane = new TimelinePane(*history, *m_cursors, ui.historySplitter);
    ui.historySplitter->addWidget(m_historyPane);
    m_historyPane->useFollowAction(*ui.actionFollowLive);
    // The time cursor's keys work wherever the pane has the focus, and a
    // cursor moved by them stays in view.
    m_historyPane->installEventFilter(new TimeCursorKeys(*history, *m_cursors, m_historyPane));
    Timeline& timeline = m_historyPane->timeline();
    connect(m_cursors, &HistoryCursors::shownChanged, &timeline, [this, &timeline] {
        if (const auto shown = m_cursors->shown())
            timeline.showPoll(*shown);
    });
    // A and B's readout sits under the charts and measures the slice the
    // kymograph draws.
    m_historyPane->layout()->addWidget(m_spanReadout);
    m_spanReadout->setSlice(timeline.slice());
    connect(&timeline, &Timeline::changed, m_spanReadout, [this, &timeline] {
        if (timeline.slice() != m_spanReadout->slice())
            m_spanReadout->setSlice(timeline.slice());
    });
    m_historyPane->setVisible(ui.actionShowHistory->isChecked());
    connect(ui.actionShowHistory, &QAction::toggled, this, [this](bool on) {
        m_historyPane->setVisible(on);
        m_ui->actionSaveHistoryImage->setEnabled(on);
    });
    connect(ui.actionClearHistory, &QAction::triggered, this, [this, history] {
        history->clear();
        m_cursors->clearSpan();
        m_cursors->showLive();
        m_paneRefresh->refreshNow();
    });
    connect(ui.actionSaveHistoryImage, &QAction::triggered, this,
            [this] { m_exports->saveImageOf(*m_historyPane); });
    connect(ui.actionShowMarks, &QAction::triggered, this, &MainWindow::showMarks);
}

// One list, made when first asked for, kept up to date while it is open.
void MainWindow::showMarks()
{
    if (m_markList == nullptr) {
        Timeline& shared = m_historyPane->timeline();
        m_markList = new timeline::MarkListDialog(shared.marks(), this);
        connect(&shared, &Timeline::marksCaughtUp, m_markList,
                &timeline::MarkListDialog::marksCaughtUp);
        connect(m_markList, &timeline::MarkListDialog::chosen, &shared, &Timeline::showPoll);
    }
    m_markList->show();
    m_markList->raise();
    m_markList->activateWindow();
}

// Only once the window is on its screen are its fonts, and with them its
// controls' sizes, final: then it takes the height it asks for, as far as
// the screen has room for it with a title bar and a panel, and the console
// its own before the history pane gets the rest.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_sizedOnScreen)
        return;
    m_sizedOnScreen = true;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSize size = sizeHint();
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableSize() - QSize(0, 2 * kDecorationHeight));
    resize(size.expandedTo(minimumSizeHint()));
    if (m_historyPane == nullptr)
        return;
    layout()->activate();
    QSplitter& splitter = *m_ui->historySplitter;
    const int room = splitter.height() - splitter.handleWidth();
    const int console = std::min(m_ui->consoleArea->sizeHint().height(), room);
    splitter.setSizes({console, room - console});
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

    FrontEnd frontEnd{.console = *m_console,
                      .poll = {.frame = *ui.myView, .values = {}, .pollRate = *m_pollRate},
                      .linkStatus = *m_linkStatusBar};
    std::apply(
        [&](const auto&... control) {
            ((m_valueSinks.push_back(adapterOf(*(ui.*control.second))),
              frontEnd.poll.values.at(static_cast<std::size_t>(control.first)) =
                  m_valueSinks.back().get()),
             ...);
        },
        kValueControls);
    return frontEnd;
}

// With a history, the poll shows through the time cursor's view, which
// holds the live state back while the past is shown.
FrontEnd MainWindow::showingHistory(AppServices services, const FrontEnd& live)
{
    if (!services.history)
        return live;
    m_pastView = std::make_unique<PastView>(*services.history, *m_cursors,
                                            PastView::Controls{.shown = live.poll,
                                                               .frameView = *m_ui->myView,
                                                               .values = valueWidgets(*m_ui),
                                                               .statusBar = *m_ui->statusbar});
    m_spanReadout = new SpanReadout(*services.history, *m_cursors, this);
    return {.console = live.console, .poll = m_pastView->outputs(), .linkStatus = live.linkStatus};
}

void MainWindow::connectActions()
{
    auto& ui = *m_ui;
    DeviceSession* s = m_session.get();
    // An open step opens what the Device field shows at that moment: a poll
    // after the device came back, a Send or Get while none is held.
    m_devicePath->whenChanged([this, s] { s->setDevicePath(m_devicePath->path()); });
    connect(ui.openButton, &QPushButton::clicked, this, &MainWindow::openDevice);
    connect(ui.deviceTextField, &QLineEdit::returnPressed, this, &MainWindow::openDevice);
    const auto send = [this, s] { s->send(m_command->text()); };
    connect(ui.sendButton, &QPushButton::clicked, this, send);
    connect(ui.inputTextField, &QLineEdit::returnPressed, this, send);
    connect(ui.listPortsButton, &QPushButton::clicked, this, [s] { s->listDevices(); });
    connect(ui.getButton, &QPushButton::clicked, this, &MainWindow::showIdents);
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

// The console and the status bar say how the open went.
void MainWindow::openDevice()
{
    static_cast<void>(m_session->open(m_devicePath->path()));
}

// A register whose read gave nothing keeps the value its field shows.
void MainWindow::showIdents()
{
    const GetResult got = m_session->get();
    const std::array<TextField*, 2> fields{m_ident0.get(), m_ident1.get()};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (const auto& value = got.record.registers.at(i).value)
            fields.at(i)->setValue(*value);
    }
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
