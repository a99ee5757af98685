// SPDX-License-Identifier: MIT
#include "app/SpanReadout.h"

#include "app/InstantText.h"
#include "core/HistoryCursors.h"
#include "core/HistorySource.h"
#include "core/SpanFigures.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace pexa {

namespace {
constexpr int kValueRows = static_cast<int>(protocol::kDeviceValueCount);
constexpr int kRows = kValueRows + static_cast<int>(frame::kSide);
// At A, at B, B − A, least, greatest, mean.
constexpr int kColumns = 6;
constexpr int kMeanDecimals = 2;
constexpr int kMillisecondDecimals = 3;
constexpr int kVisibleRows = 6;

// The window's own names of its values, by protocol::DeviceValue. Sized by
// its names, not by the count of values, so that a value without one fails
// the build rather than showing a row without a name.
constexpr auto kValueNames = std::to_array<const char*>(
    {"Bit 7", "Bit 2", "Bit 4", "X", "Y", "X level", "Y level", "Z level"});
static_assert(kValueNames.size() == protocol::kDeviceValueCount,
              "kValueNames: a name for every DeviceValue");

QString sampleName(frame::Slice slice, std::size_t k)
{
    using Kind = frame::Slice::Kind;
    switch (slice.kind) {
    case Kind::Row:
        return QStringLiteral("Row %1, column %2").arg(slice.index).arg(k);
    case Kind::Column:
        return QStringLiteral("Column %1, row %2").arg(slice.index).arg(k);
    case Kind::RowsMean:
        return QStringLiteral("Rows' mean, column %1").arg(k);
    case Kind::ColumnsMean:
        return QStringLiteral("Columns' mean, row %1").arg(k);
    }
    return {};
}

QString number(std::optional<int> value)
{
    return value ? QString::number(*value) : QStringLiteral("–");
}

QString mean(double value)
{
    return QString::number(value, 'f', kMeanDecimals);
}

QString signedNumber(std::optional<int> value)
{
    if (!value)
        return QStringLiteral("–");
    return *value > 0 ? QStringLiteral("+%1").arg(*value) : QString::number(*value);
}

QStringList cellsOf(const ValueAcross& value)
{
    const auto& between = value.between;
    return {number(value.atA),
            number(value.atB),
            signedNumber(value.difference()),
            between ? QString::number(between->min) : QStringLiteral("–"),
            between ? QString::number(between->max) : QStringLiteral("–"),
            between ? mean(between->mean) : QStringLiteral("–")};
}
} // namespace

SpanReadout::SpanReadout(const HistorySource& history, HistoryCursors& cursors, QWidget* parent)
    : QWidget(parent), m_history(history), m_cursors(cursors), m_elapsed(new QLabel(this)),
      m_table(new QTableWidget(kRows, kColumns, this))
{
    setObjectName(QStringLiteral("spanReadout"));
    setAccessibleName(QStringLiteral("Cursors A and B"));
    m_elapsed->setObjectName(QStringLiteral("spanElapsed"));
    m_table->setObjectName(QStringLiteral("spanTable"));
    m_table->setAccessibleName(QStringLiteral("Values at A and B and between them"));
    m_table->setHorizontalHeaderLabels(
        {tr("At A"), tr("At B"), tr("B − A"), tr("Least"), tr("Greatest"), tr("Mean")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setMaximumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              (kVisibleRows * m_table->verticalHeader()->defaultSectionSize()));
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < m_table->columnCount(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_table);
    setSlice(m_slice);
    connect(&cursors, &HistoryCursors::spanChanged, this, &SpanReadout::refresh);
}

void SpanReadout::setSlice(frame::Slice slice)
{
    m_slice = slice;
    QStringList names;
    for (const char* name : kValueNames)
        names.push_back(QString::fromLatin1(name));
    for (std::size_t k = 0; k < frame::kSide; ++k)
        names.push_back(sampleName(slice, k));
    m_table->setVerticalHeaderLabels(names);
    refresh();
}

// Hidden until both are set; a cursor on a poll the history no longer
// holds reads as the oldest held.
void SpanReadout::refresh()
{
    const std::uint64_t first = m_history.firstPoll();
    const std::uint64_t end = m_history.endPoll();
    if (!m_cursors.a() || !m_cursors.b() || first == end) {
        hide();
        return;
    }
    const auto held = [&](std::uint64_t poll) { return std::clamp(poll, first, end - 1); };
    const SpanFigures figures =
        spanFigures(m_history, held(*m_cursors.a()), held(*m_cursors.b()), m_slice);
    const auto started = [this](std::uint64_t poll) {
        return wallTimeText(m_history.poll(poll).wallStarted());
    };
    const double seconds = std::chrono::duration<double>(figures.elapsed).count();
    const QString text = tr("Δt %1 s · A at %2 · B at %3")
                             .arg(QString::number(seconds, 'f', kMillisecondDecimals),
                                  started(figures.a), started(figures.b));
    m_elapsed->setText(text);
    setAccessibleDescription(text);
    showValues(figures);
    showSlice(figures);
    show();
}

void SpanReadout::showValues(const SpanFigures& figures)
{
    for (int row = 0; row < kValueRows; ++row)
        setRow(row, cellsOf(figures.values.at(static_cast<std::size_t>(row))));
}

void SpanReadout::showSlice(const SpanFigures& figures)
{
    for (std::size_t k = 0; k < frame::kSide; ++k) {
        const auto at = [k](const std::optional<frame::SliceSamples>& line) -> std::optional<int> {
            if (!line)
                return std::nullopt;
            return line->at(k);
        };
        ValueAcross sample{.atA = at(figures.sliceAtA), .atB = at(figures.sliceAtB), .between = {}};
        if (const auto& between = figures.sliceBetween) {
            sample.between = ValueStats{
                .min = between->min.at(k), .max = between->max.at(k), .mean = between->mean.at(k)};
        }
        setRow(kValueRows + static_cast<int>(k), cellsOf(sample));
    }
}

void SpanReadout::setRow(int row, const QStringList& cells)
{
    for (int column = 0; column < static_cast<int>(cells.size()); ++column)
        m_table->item(row, column)->setText(cells.at(column));
}

} // namespace pexa
