// SPDX-License-Identifier: MIT
// pexa's real window in a process of its own, as the benchmarks measure it
// from outside: built and shown as pexa's main does, opened on the device
// path with its Open button and polling with its Run button until it is
// ended by a signal. --hide-history hides the history pane first, with
// View ▸ History, as the operator would.
//
//   pexa_window [--hide-history] DEVICE_PATH

#include "support/RealWindow.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
    const bool hideHistory = argc == 3 && std::string_view(argv[1]) == "--hide-history";
    if (argc != 2 && !hideHistory) {
        std::fprintf(stderr, "usage: pexa_window [--hide-history] DEVICE_PATH\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pexa"));
    try {
        pexa::bench::RealWindow window(argv[argc - 1]);
        window.showHistory(!hideHistory);
        window.setRunning(true);
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pexa_window: %s\n", e.what());
        return 1;
    }
}
