// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace pexa {

class LinkHealth;
class LinkStatus;

// The held link's health as the status bar words it: the counts the bar
// shows, and where the polls' time goes, which its tip tells. Knows no
// widget, so its words can be read without a window.
class HealthText
{
public:
    // The link whose health is worded from now on. Its health is read when a
    // text is asked for rather than copied at each poll: its percentiles'
    // bins are tens of kilobytes. status outlives every text asked of it.
    void follow(const LinkStatus& status);

    // The counts since the open and the last poll's time, on one line.
    QString counts() const;
    // The last poll's time split, the percentiles since the open and, when
    // the replies are slow to start rather than slow to come, what that
    // tells and its remedy; nothing before the first poll.
    QString timeSplit() const;

private:
    const LinkHealth* m_health = nullptr;
    std::optional<int> m_adapterLatency;
    std::string m_path;
    // The held path as the remedy's command for the shell takes it.
    QString m_pathForShell;
};

} // namespace pexa
