// SPDX-License-Identifier: MIT
#include "core/LineDiagnostics.h"

#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "log/Log.h"
#include "serial/LineSettings.h"
#include "serial/SerialPort.h"
#include "serial/TtyDetails.h"
#include "text/PrintableText.h"

namespace pexa {

namespace {
// The node udev knows the opened device by: the one its path led to.
std::string udevNode(const SerialPort& opened)
{
    return opened.resolvedPath().empty() ? opened.path() : opened.resolvedPath();
}
} // namespace

LineDiagnostics::LineDiagnostics(Messages& messages, LinkStatus& status)
    : m_messages(messages), m_status(status)
{
}

LineDiagnostics::Findings LineDiagnostics::opened(const SerialPort& port) const
{
    // The line keeps every setting it had except the speed. Line editing,
    // echo or translation would corrupt binary frames, so say so.
    Findings found{.notRaw = nonRawSettings(port.settingsAtOpen()), .adapterLatency = {}};
    if (!found.notRaw.empty())
        m_messages.lineNotRaw(found.notRaw, port.path());
    if (const auto latency = ftdiLatency(udevNode(port))) {
        if (latency->milliseconds > 1)
            m_messages.adapterHoldsReplies(latency->milliseconds, latency->usbSerialPort);
        found.adapterLatency = latency->milliseconds;
    }
    return found;
}

void LineDiagnostics::makeRaw(SerialPort& port) const
{
    if (nonRawSettings(port.workingSettings()).empty())
        return;
    if (const auto applied = port.applySettings(rawSettings(port.workingSettings()));
        !applied.succeeded()) {
        m_messages.couldNotMakeLineRaw(port.path(), applied.error().message());
        return;
    }
    // What the line gathered while it edited lines comes out now as if just
    // received: replies to earlier requests, which would put every reply
    // after them out of step. Discarded for the reason the open discards.
    if (const auto discarded = port.discardInput(); !discarded.succeeded())
        logLine("couldn't discard the input gathered on device %s: %s",
                text::printable(port.path()).c_str(), discarded.error().message().c_str());
    m_status.lineSettingsChanged(nonRawSettings(port.workingSettings()));
    m_messages.lineMadeRaw(port.path());
}

void LineDiagnostics::makeFast(SerialPort& port) const
{
    const auto before = ftdiLatency(udevNode(port));
    if (!before || before->milliseconds <= 1)
        return;
    if (const auto asked = port.askLowLatency(); !asked.succeeded()) {
        m_messages.couldNotMakeLineFast(port.path(), asked.error().message());
        return;
    }
    const auto after = ftdiLatency(udevNode(port));
    m_messages.lineMadeFast(port.path(), before->milliseconds,
                            after ? std::optional(after->milliseconds) : std::nullopt);
    if (after)
        m_status.adapterLatencyRead(after->milliseconds);
}

} // namespace pexa
