// SPDX-License-Identifier: MIT
#include "app/PastView.h"

#include "app/InstantText.h"

#include "core/HistoryCursors.h"
#include "core/HistorySource.h"
#include "protocol/DeviceProtocol.h"
#include "widgets/FailedReadMark.h"

#include <QLabel>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>

namespace pexa {

namespace {
// The age's whole seconds are shown: looked at four times a second, it
// never lags a second.
constexpr std::chrono::milliseconds kAgeTick{250};

const QString& frameSentence()
{
    static const QString sentence =
        QStringLiteral("Its frame read failed at the poll shown: it shows the frame before.");
    return sentence;
}

const QString& valueSentence()
{
    static const QString sentence =
        QStringLiteral("Its read failed at the poll shown: it keeps the value before.");
    return sentence;
}
} // namespace

class PastView::LiveFrame final : public FrameSink
{
public:
    explicit LiveFrame(PastView& view) : m_view(view) {}
    void showFrame(std::span<const std::uint8_t> frame) override
    {
        m_latest.assign(frame.begin(), frame.end());
        if (!m_view.m_past)
            m_view.m_controls.shown.frame.showFrame(frame);
    }
    const std::vector<std::uint8_t>& latest() const { return m_latest; }

private:
    PastView& m_view;
    std::vector<std::uint8_t> m_latest;
};

class PastView::LiveValue final : public ValueSink
{
public:
    LiveValue(PastView& view, std::size_t value) : m_view(view), m_value(value) {}
    void setValue(int value) override
    {
        m_latest = value;
        if (!m_view.m_past)
            m_view.showValue(m_value, value);
    }
    std::optional<int> latest() const { return m_latest; }

private:
    PastView& m_view;
    std::size_t m_value;
    std::optional<int> m_latest;
};

PastView::PastView(const HistorySource& history, HistoryCursors& cursors, Controls controls)
    : m_history(history), m_cursors(cursors), m_controls(controls),
      m_liveFrame(std::make_unique<LiveFrame>(*this)),
      m_frameMark(std::make_unique<FailedReadMark>(controls.frameView, frameSentence())),
      m_statusLabel(new QLabel(&controls.statusBar)), m_viewLabel(new QLabel(&controls.frameView))
{
    for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v) {
        m_liveValues.push_back(std::make_unique<LiveValue>(*this, v));
        m_valueMarks.push_back(controls.values.at(v) ? std::make_unique<FailedReadMark>(
                                                           *controls.values.at(v), valueSentence())
                                                     : nullptr);
    }
    // First in the bar, where the eye starts, and in the colours of a
    // selection: the controls are not live.
    for (QLabel* label : {m_statusLabel, m_viewLabel}) {
        label->setAutoFillBackground(true);
        label->setForegroundRole(QPalette::HighlightedText);
        label->setBackgroundRole(QPalette::Highlight);
        label->setContentsMargins(4, 0, 4, 0);
        label->hide();
    }
    m_statusLabel->setObjectName(QStringLiteral("timeCursorStatus"));
    m_statusLabel->setAccessibleName(QStringLiteral("Time cursor"));
    m_viewLabel->setObjectName(QStringLiteral("timeCursorBanner"));
    m_viewLabel->setAccessibleName(QStringLiteral("Frame shown"));
    controls.statusBar.insertWidget(0, m_statusLabel);
    m_ageTick.setInterval(kAgeTick);
    connect(&m_ageTick, &QTimer::timeout, this, &PastView::showAge);
    connect(&cursors, &HistoryCursors::shownChanged, this, &PastView::shownChanged);
}

PastView::~PastView() = default;

PollOutputs PastView::outputs()
{
    PollOutputs outputs{.frame = *m_liveFrame, .values = {}, .pollRate = m_controls.shown.pollRate};
    for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v)
        outputs.values.at(v) = m_liveValues.at(v).get();
    return outputs;
}

void PastView::shownChanged()
{
    const std::optional<std::uint64_t> shown = m_cursors.shown();
    if (!shown || m_history.firstPoll() == m_history.endPoll()) {
        showLive();
        return;
    }
    // A poll the history no longer holds shows as the oldest it does.
    showPast(std::clamp(*shown, m_history.firstPoll(), m_history.endPoll() - 1));
}

void PastView::showPast(std::uint64_t poll)
{
    m_past = poll;
    const HistoryInstant instant = instantAt(m_history, poll);
    if (instant.framePoll) {
        showFrame(m_history.poll(*instant.framePoll).frame());
    } else {
        showFrame({});
    }
    for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v)
        showValue(v, instant.values.at(v));
    setMarks(instant.frameFailed, instant.valueFailed);
    m_statusLabel->show();
    m_viewLabel->show();
    showAge();
    m_ageTick.start();
}

void PastView::showLive()
{
    if (!m_past)
        return;
    m_past.reset();
    m_ageTick.stop();
    m_statusLabel->hide();
    m_viewLabel->hide();
    showFrame(m_liveFrame->latest());
    for (std::size_t v = 0; v < protocol::kDeviceValueCount; ++v)
        showValue(v, m_liveValues.at(v)->latest());
    setMarks(false, {});
}

void PastView::showAge()
{
    if (!m_past || *m_past < m_history.firstPoll() || *m_past >= m_history.endPoll())
        return;
    const HeldPoll& poll = m_history.poll(*m_past);
    const QString text =
        instantText(poll.wallStarted(), std::chrono::steady_clock::now() - poll.started());
    for (QLabel* label : {m_statusLabel, m_viewLabel}) {
        label->setText(text);
        label->adjustSize();
    }
}

// Before any whole frame the view is as it starts, black.
void PastView::showFrame(std::span<const std::uint8_t> frame)
{
    static const std::vector<std::uint8_t> kBlack(protocol::kFrameSize, 0);
    m_controls.shown.frame.showFrame(frame.size() == protocol::kFrameSize ? frame
                                                                          : std::span(kBlack));
}

// A value no poll gave shows as the controls start, at 0.
void PastView::showValue(std::size_t value, std::optional<int> shown)
{
    if (ValueSink* sink = m_controls.shown.values.at(value))
        sink->setValue(shown.value_or(0));
}

void PastView::setMarks(bool frame, const std::array<bool, protocol::kDeviceValueCount>& values)
{
    m_frameMark->setMarked(frame);
    for (std::size_t v = 0; v < values.size(); ++v) {
        if (m_valueMarks.at(v))
            m_valueMarks.at(v)->setMarked(values.at(v));
    }
}

} // namespace pexa
