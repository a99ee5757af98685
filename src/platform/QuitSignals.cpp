// SPDX-License-Identifier: MIT
#include "platform/QuitSignals.h"

#include "posix/QuitRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

namespace pexa {

namespace {
void onQuitSignal(int /*signal*/)
{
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
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() = default;

} // namespace pexa
