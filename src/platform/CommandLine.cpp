// SPDX-License-Identifier: MIT
#include "platform/CommandLine.h"

#include "platform/AppInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace pexa {

namespace {
constexpr int kUsageError = 2;

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

CommandLine endWith(int status)
{
    return {.exitStatus = status, .device = std::nullopt};
}
} // namespace

CommandLine readCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return {};
    // A core application only: the answers need no display. The usage line
    // names the program by its first argument, which is whatever path it
    // was started by; it reads as the command a user types.
    std::vector<char*> arguments(argv, argv + argc);
    std::string name = "pexa";
    arguments.front() = name.data();
    int count = argc;
    QCoreApplication core(count, arguments.data());
    QCoreApplication::setApplicationName(QStringLiteral("pexa"));
    QCoreApplication::setApplicationVersion(applicationVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(applicationDescription());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QObject::tr("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QObject::tr("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(
        QStringLiteral("DEVICE"),
        QObject::tr("The serial device to put in the Device field, ready for Open "
                    "(without it the field holds its default)."),
        QStringLiteral("[DEVICE]"));

    QString error;
    if (!parser.parse(QCoreApplication::arguments())) {
        error = parser.errorText();
    } else {
        // A device only for the window: --help and --version take none.
        const qsizetype devices = parser.isSet(help) || parser.isSet(version) ? 0 : 1;
        const QStringList given = parser.positionalArguments();
        if (given.size() > devices)
            error = QObject::tr("unexpected argument '%1'").arg(given.at(devices));
        else if (given.size() == 1 && given.first().isEmpty())
            error = QObject::tr("the DEVICE argument is empty");
    }
    if (!error.isEmpty()) {
        print(stderr, QStringLiteral("pexa: %1\nTry 'pexa --help'.\n").arg(error));
        return endWith(kUsageError);
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        return endWith(0);
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("pexa %1\n").arg(applicationVersion()));
        return endWith(0);
    }
    if (parser.positionalArguments().isEmpty())
        return {}; // only "--": start as without arguments
    return {.exitStatus = std::nullopt, .device = parser.positionalArguments().first()};
}

} // namespace pexa
