// SPDX-License-Identifier: MIT
#include "timeline/TimelinePane.h"

#include "protocol/Frame.h"
#include "timeline/Kymograph.h"
#include "timeline/MarksTrack.h"
#include "timeline/StripChart.h"
#include "timeline/TimeAxisBar.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineTrack.h"
#include "widgets/CheckedLook.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace pexa {

namespace {
constexpr double kKeyPan = 0.25;

// The kymograph's slices as the list offers them: each row, each column,
// then the two means.
std::vector<frame::Slice> slices()
{
    std::vector<frame::Slice> all;
    for (std::size_t row = 0; row < frame::kSide; ++row)
        all.push_back({.kind = frame::Slice::Kind::Row, .index = row});
    for (std::size_t column = 0; column < frame::kSide; ++column)
        all.push_back({.kind = frame::Slice::Kind::Column, .index = column});
    all.push_back({.kind = frame::Slice::Kind::RowsMean, .index = 0});
    all.push_back({.kind = frame::Slice::Kind::ColumnsMean, .index = 0});
    return all;
}

QString nameOf(frame::Slice slice)
{
    switch (slice.kind) {
    case frame::Slice::Kind::Row:
        return TimelinePane::tr("Row %1").arg(slice.index);
    case frame::Slice::Kind::Column:
        return TimelinePane::tr("Column %1").arg(slice.index);
    case frame::Slice::Kind::RowsMean:
        return TimelinePane::tr("Mean of the rows");
    case frame::Slice::Kind::ColumnsMean:
        return TimelinePane::tr("Mean of the columns");
    }
    return {};
}
} // namespace

TimelinePane::TimelinePane(const HistorySource& source, HistoryCursors& cursors, QWidget* parent)
    : QWidget(parent), m_timeline(std::make_unique<Timeline>(source, cursors))
{
    setObjectName(QStringLiteral("historyPane"));
    setAccessibleName(tr("History"));
    setAccessibleDescription(tr("Every poll the history holds on one time axis: a chart a value "
                                "and a line of the frame a poll"));
    setFocusPolicy(Qt::StrongFocus);
    // Whatever room it is given, down to none: the rest of the window keeps
    // its own, and a short pane scrolls its tracks.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(makeControls());
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* tracks = new QWidget(scroller);
    auto* trackLayout = new QVBoxLayout(tracks);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    trackLayout->setSpacing(1);
    for (std::size_t v = 0; v < m_charts.size(); ++v) {
        m_charts.at(v) = new StripChart(*m_timeline, static_cast<protocol::DeviceValue>(v), tracks);
        trackLayout->addWidget(m_charts.at(v), 1);
    }
    m_kymograph = new Kymograph(*m_timeline, tracks);
    trackLayout->addWidget(m_kymograph, 2);
    m_marks = new MarksTrack(*m_timeline, tracks);
    trackLayout->addWidget(m_marks);
    m_axis = new TimeAxisBar(*m_timeline, tracks);
    trackLayout->addWidget(m_axis);
    // A click on a track gives the pane the focus, and its keys with it:
    // the scroll area around the tracks would take the arrows and pages.
    for (QWidget* track : tracks->findChildren<TimelineTrack*>(Qt::FindDirectChildrenOnly))
        track->setFocusProxy(this);
    scroller->setWidget(tracks);
    layout->addWidget(scroller, 1);
}

TimelinePane::~TimelinePane() = default;

QWidget* TimelinePane::makeControls()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_follow = new QToolButton(row);
    m_follow->setObjectName(QStringLiteral("followLiveButton"));
    m_follow->setText(tr("Follow live"));
    m_follow->setCheckable(true);
    m_follow->setChecked(true);
    m_follow->setAccessibleName(tr("Follow live"));
    showCheckedStrongly(*m_follow);
    connect(m_follow, &QToolButton::toggled, m_timeline.get(), &Timeline::setFollowing);
    connect(m_timeline.get(), &Timeline::followingChanged, m_follow, &QToolButton::setChecked);
    layout->addWidget(m_follow);

    m_fit = new QCheckBox(tr("Fit to span"), row);
    m_fit->setObjectName(QStringLiteral("fitSpanBox"));
    m_fit->setToolTip(tr("Scale each chart to the least and greatest value in view, not to all "
                         "its value can be"));
    m_fit->setAccessibleName(tr("Fit to span"));
    connect(m_fit, &QCheckBox::toggled, m_timeline.get(), &Timeline::setFitsSpan);
    layout->addWidget(m_fit);
    layout->addStretch(1);

    auto* label = new QLabel(tr("Frame line:"), row);
    m_slice = new QComboBox(row);
    m_slice->setObjectName(QStringLiteral("frameSliceBox"));
    m_slice->setAccessibleName(tr("Frame line"));
    m_slice->setToolTip(tr("Which 16 samples of each frame the frame history shows"));
    label->setBuddy(m_slice);
    const std::vector<frame::Slice> all = slices();
    for (std::size_t i = 0; i < all.size(); ++i) {
        m_slice->addItem(nameOf(all.at(i)));
        if (all.at(i) == frame::Slice{})
            m_slice->setCurrentIndex(static_cast<int>(i));
    }
    connect(m_slice, &QComboBox::currentIndexChanged, this, [this, all](int index) {
        if (index >= 0)
            m_timeline->setSlice(all.at(static_cast<std::size_t>(index)));
    });
    layout->addWidget(label);
    layout->addWidget(m_slice);
    return row;
}

void TimelinePane::useFollowAction(QAction& follow)
{
    m_follow->setDefaultAction(&follow);
    follow.setChecked(m_timeline->following());
    connect(&follow, &QAction::toggled, m_timeline.get(), &Timeline::setFollowing);
    connect(m_timeline.get(), &Timeline::followingChanged, &follow, &QAction::setChecked);
}

void TimelinePane::refresh()
{
    m_timeline->refresh();
}

StripChart& TimelinePane::chart(protocol::DeviceValue value) const
{
    return *m_charts.at(static_cast<std::size_t>(value));
}

void TimelinePane::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Ctrl+plus is Ctrl+Shift+= on many keyboards.
    if ((mods & ~Qt::ShiftModifier) == Qt::ControlModifier &&
        (key == Qt::Key_Plus || key == Qt::Key_Equal))
        m_timeline->zoom(1.0);
    else if (mods == Qt::ControlModifier && key == Qt::Key_Minus)
        m_timeline->zoom(-1.0);
    else if (mods == Qt::ShiftModifier && key == Qt::Key_Left)
        m_timeline->pan(-kKeyPan);
    else if (mods == Qt::ShiftModifier && key == Qt::Key_Right)
        m_timeline->pan(kKeyPan);
    else if (mods == Qt::NoModifier && key == Qt::Key_End)
        m_timeline->setFollowing(true);
    else if (key == Qt::Key_BracketLeft)
        m_timeline->showPreviousMark();
    else if (key == Qt::Key_BracketRight)
        m_timeline->showNextMark();
    else
        return QWidget::keyPressEvent(event);
    event->accept();
}

} // namespace pexa
