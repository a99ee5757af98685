// SPDX-License-Identifier: MIT
#pragma once

#include "timeline/TimelineTrack.h"

namespace pexa {

// The time axis under the charts: ticks at round steps of the wall clock,
// labelled with the time of day where a held poll tells the wall clock's
// time, and with the seconds before the view's end where none does.
class TimeAxisBar final : public TimelineTrack
{
    Q_OBJECT

public:
    explicit TimeAxisBar(Timeline& timeline, QWidget* parent = nullptr);

    // The labels drawn now, left to right.
    QStringList labels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void drawTrack(QPainter& painter) override;

private:
    struct Tick
    {
        double x;
        QString label;
    };
    std::vector<Tick> ticks() const;
};

} // namespace pexa
