// SPDX-License-Identifier: MIT
#include "capture/ProgressLine.h"

#include "capture/JsonText.h"

#include <string>

#include <unistd.h>

namespace pexa::capture {

ProgressLine::ProgressLine(std::FILE* terminal, std::optional<int> pollsAsked)
    : m_terminal(terminal), m_pollsAsked(pollsAsked)
{
}

void ProgressLine::update(const Progress& progress, Clock::time_point now)
{
    m_latest = progress;
    m_shownLatest = false;
    if (m_lastShown && now - *m_lastShown < kInterval)
        return;
    m_lastShown = now;
    show();
}

void ProgressLine::clear()
{
    if (!m_onScreen)
        return;
    std::fputs("\r\033[K", m_terminal);
    std::fflush(m_terminal);
    m_onScreen = false;
}

void ProgressLine::finish()
{
    if (!m_lastShown)
        return; // nothing on the terminal to end
    if (!m_shownLatest || !m_onScreen)
        show();
    std::fputc('\n', m_terminal);
    std::fflush(m_terminal);
    m_onScreen = false; // what follows has a line of its own
}

void ProgressLine::show()
{
    std::string polls = std::to_string(m_latest.polls);
    if (m_pollsAsked)
        polls += '/' + std::to_string(*m_pollsAsked);
    // "\r" back to the line's start; "\033[K" clears what a longer line left.
    const std::string line = "\r" + polls + " polls, " + jsonNumber(m_latest.pollsPerSecond) +
                             " polls/s, " + std::to_string(m_latest.shortFrames) + " short, " +
                             std::to_string(m_latest.timedOutReads) + " timed out\033[K";
    std::fputs(line.c_str(), m_terminal);
    std::fflush(m_terminal);
    m_shownLatest = true;
    m_onScreen = true;
}

bool progressWanted(bool quiet, int fd)
{
    return !quiet && ::isatty(fd) == 1;
}

} // namespace pexa::capture
