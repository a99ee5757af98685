// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QCoreApplication;
class QSocketNotifier;

namespace pexa {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the event loop as closing the
// window does, so the held device is closed and its line settings restored.
// The handler only makes the process's quit request (posix/QuitRequest.h): a
// serial read or write in progress sees it and returns at once, and the
// event loop, once back, quits. A signal ignored when pexa started stays
// ignored. Lives as long as the event loop runs.
class QuitSignals
{
public:
    explicit QuitSignals(QCoreApplication& app);
    ~QuitSignals();

    // After a SIGQUIT, once the window is gone and the line put back: ends
    // the process by the signal's default action, so that the parent sees
    // it end by SIGQUIT and a core is dumped if dumps are enabled. Returns
    // at once after any other quit.
    static void endAsTheSignalAsked();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pexa
