// SPDX-License-Identifier: MIT
// The time cursor's keys on a plain focused widget: where each key puts
// the cursors, and which keys the widget still gets.

#include "app/TimeCursorKeys.h"
#include "core/HistoryCursors.h"
#include "core/PollHistory.h"
#include "core/PollRecord.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

using namespace pexa;

namespace {

constexpr std::uint64_t kPolls = 300;
constexpr std::uint64_t kNewest = kPolls - 1;

class KeyCatcher final : public QWidget
{
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

struct KeyCase
{
    const char* name;
    std::optional<std::uint64_t> shown; // before the key
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<std::uint64_t> shownAfter;
    bool reachesWidget;
    std::optional<std::uint64_t> a;
    std::optional<std::uint64_t> b;
};

constexpr auto kNone = std::nullopt;
constexpr Qt::KeyboardModifiers kPlain = Qt::NoModifier;

TEST(TimeCursorKeys, EachKeyMovesTheCursorsAsItSays)
{
    PollHistory history(std::chrono::hours(1));
    for (std::uint64_t n = 0; n < kPolls; ++n) {
        PollRecord record;
        record.started = std::chrono::steady_clock::time_point(n * PollHistory::kPollPeriod);
        history.pollDone(record);
    }
    const auto cases = std::to_array<KeyCase>({
        {"Left from live", kNone, Qt::Key_Left, kPlain, kNewest - 1, false, kNone, kNone},
        {"Left", 150, Qt::Key_Left, kPlain, 149, false, kNone, kNone},
        {"Left at the oldest", 0, Qt::Key_Left, kPlain, 0, false, kNone, kNone},
        {"Right", 150, Qt::Key_Right, kPlain, 151, false, kNone, kNone},
        {"Right at the newest", kNewest, Qt::Key_Right, kPlain, kNewest, false, kNone, kNone},
        {"Right while live", kNone, Qt::Key_Right, kPlain, kNone, true, kNone, kNone},
        {"Page Up", 150, Qt::Key_PageUp, kPlain, 50, false, kNone, kNone},
        {"Page Up near the oldest", 30, Qt::Key_PageUp, kPlain, 0, false, kNone, kNone},
        {"Page Up from live", kNone, Qt::Key_PageUp, kPlain, kNewest - 100, false, kNone, kNone},
        {"Page Down", 150, Qt::Key_PageDown, kPlain, 250, false, kNone, kNone},
        {"Page Down near the newest", 250, Qt::Key_PageDown, kPlain, kNewest, false, kNone, kNone},
        {"Page Down while live", kNone, Qt::Key_PageDown, kPlain, kNone, true, kNone, kNone},
        {"Escape", 150, Qt::Key_Escape, kPlain, kNone, false, kNone, kNone},
        {"Escape while live", kNone, Qt::Key_Escape, kPlain, kNone, true, kNone, kNone},
        {"End, which the widget sees too", 150, Qt::Key_End, kPlain, kNone, true, kNone, kNone},
        {"A", 150, Qt::Key_A, kPlain, 150, false, 150, kNone},
        {"B", 150, Qt::Key_B, kPlain, 150, false, kNone, 150},
        {"A while live", kNone, Qt::Key_A, kPlain, kNone, false, kNewest, kNone},
        {"Shift+Left, the widget's own", 150, Qt::Key_Left, Qt::ShiftModifier, 150, true, kNone,
         kNone},
    });
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryCursors cursors;
        if (c.shown)
            cursors.show(*c.shown);
        KeyCatcher widget;
        TimeCursorKeys keys(history, cursors);
        widget.installEventFilter(&keys);
        widget.show();
        widget.setFocus();
        QTest::keyClick(&widget, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(cursors.shown(), c.shownAfter);
        EXPECT_EQ(!widget.keys.empty(), c.reachesWidget);
        EXPECT_EQ(cursors.a(), c.a);
        EXPECT_EQ(cursors.b(), c.b);
    }
}

} // namespace
