// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>

namespace pexa::capture {

struct Progress
{
    int polls = 0;
    double pollsPerSecond = 0;
    int shortFrames = 0;
    int timedOutReads = 0;
};

// The one status line on a terminal, rewritten in place:
// "42/200 polls, 19.9 polls/s, 0 short, 0 timed out". Shown afresh at most
// four times a second, so that a fast run costs the terminal nothing anyone
// could read.
class ProgressLine
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{250};

    // pollsAsked: --polls, when given.
    ProgressLine(std::FILE* terminal, std::optional<int> pollsAsked);

    void update(const Progress& progress, Clock::time_point now);
    // Takes the line off the terminal, so that a line said there starts at
    // its start rather than after the figures; the next showing puts it back.
    void clear();
    // Shows the last figures and ends the line, so that what follows starts
    // on a line of its own.
    void finish();

private:
    void show();

    std::FILE* m_terminal;
    std::optional<int> m_pollsAsked;
    Progress m_latest;
    std::optional<Clock::time_point> m_lastShown;
    bool m_shownLatest = false;
    bool m_onScreen = false;
};

// Whether the status line is wanted: on a terminal, unless --quiet.
bool progressWanted(bool quiet, int fd);

} // namespace pexa::capture
