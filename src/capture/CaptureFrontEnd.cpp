// SPDX-License-Identifier: MIT
#include "capture/CaptureFrontEnd.h"

namespace pexa::capture {

// Prints console text to a stream line by line, tracks how long the link has been away, and
// bundles both with the other sinks into one front end. Text may arrive in pieces: "ab\rc" prints
// "ab" and keeps "c" until its "\r" comes. A line already printed is dropped.
void StandardErrorConsole::append(const QString& text)
{
    m_partLine += text;
    // Every "\r" ends a line; what follows the last one waits for the rest.
    qsizetype end = 0;
    while ((end = m_partLine.indexOf(QLatin1Char('\r'))) >= 0) {
        const QString line = m_partLine.left(end);
        // Removed before the repeat test, whose continue would otherwise find the same line
        // forever.
        m_partLine.remove(0, end + 1);
        if (!m_said.insert(line).second)
            continue;
        if (m_beforeEachLine)
            m_beforeEachLine();
        std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), m_stream);
        std::fflush(m_stream);
    }
}

void LinkWatch::show(const LinkStatus& status)
{
    m_held = status.state() == LinkStatus::State::Held;
    if (status.state() == LinkStatus::State::OpenFailed)
        m_openCause = status.openFinding().cause;
    if (m_held) {
        m_openCause.reset();
        m_awaySince.reset();
    } else if (!m_awaySince)
        m_awaySince = Clock::now();
}

LinkWatch::Clock::duration LinkWatch::awayFor(Clock::time_point now) const
{
    return m_awaySince ? now - *m_awaySince : Clock::duration::zero();
}

CaptureFrontEnd::CaptureFrontEnd(std::FILE* diagnostics, std::function<void()> beforeEachLine)
    : m_console(diagnostics, std::move(beforeEachLine)), m_sinks{.console = m_console,
                                                                 .poll = {.frame = m_frame,
                                                                          .values = {},
                                                                          .pollRate = m_pollRate},
                                                                 .linkStatus = m_link}
{
}

} // namespace pexa::capture
