// SPDX-License-Identifier: MIT
#include "platform/CommandLine.h"

#include "platform/AppInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace pexa {

namespace {
constexpr int kUsageError = 2;

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}
} // namespace

std::optional<int> handleCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return std::nullopt;
    // A core application only: the answers need no display.
    QCoreApplication core(argc, argv);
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

    QString error;
    if (!parser.parse(QCoreApplication::arguments()))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QObject::tr("unexpected argument '%1'").arg(parser.positionalArguments().first());
    if (!error.isEmpty()) {
        print(stderr, QStringLiteral("pexa: %1\nTry 'pexa --help'.\n").arg(error));
        return kUsageError;
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("pexa %1\n").arg(applicationVersion()));
        return 0;
    }
    return std::nullopt; // only "--": start as without arguments
}

} // namespace pexa
