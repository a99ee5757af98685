// SPDX-License-Identifier: MIT
#include "platform/QuitSignals.h"

#include "posix/QuitRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace pexa {

namespace {
// The signal whose default action ends the process once the window is gone;
// 0 for a quit that ends it normally.
std::atomic<int> signalToEndBy{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Whether SIGQUIT reaches onQuitSignal(), rather than being ignored as the
// parent asked.
bool quitIsCaught = false;

void onQuitSignal(int signal)
{
    if (signal == SIGQUIT)
        signalToEndBy.store(signal);
    posix::requestQuit();
}
} // namespace

QuitSignals::QuitSignals(QCoreApplication& app)
{
    // The descriptor exists before any handler can run: a handler may not
    // make it. Without one (no descriptor left), the signals keep their
    // default action rather than be caught and never acted on.
    const int request = posix::quitRequestDescriptor();
    if (request < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(request, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &app, [this] {
        // The request stands for good and its descriptor stays ready.
        m_notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // Ignored by the parent (nohup, "pexa &" in a script): left ignored.
        struct sigaction inherited
        {
        };
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
        if (signal == SIGQUIT)
            quitIsCaught = true;
    }
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::endAsTheSignalAsked()
{
    // Its default action first: a SIGQUIT caught after the flag was read
    // would be lost.
    if (quitIsCaught)
        ::signal(SIGQUIT, SIG_DFL);
    const int signal = signalToEndBy.load();
    if (signal == 0)
        return;
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

} // namespace pexa
