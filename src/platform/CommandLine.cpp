// SPDX-License-Identifier: MIT
#include "platform/CommandLine.h"

#include "platform/AppInfo.h"
#include "text/PrintableText.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pexa {

namespace {
// Decides from the arguments whether the program ends at once, with an exit status, or goes on to
// the window, perhaps with a device. Errors are answered before help, and help before the version:
// "--help x" prints an error and gives 2, while "--help --version" prints the help and gives 0.
constexpr int kUsageError = 2;

void print(std::FILE* stream, const QString& text)
{
    // The temporary byte array lives until the whole statement ends, so its pointer stays valid
    // during fputs.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

CommandLine endWith(int status)
{
    return {.exitStatus = status, .device = std::nullopt};
}

bool readHours(const QString& text, double& hours)
{
    bool isNumber = false;
    const double read = text.toDouble(&isNumber);
    if (!isNumber || !(read > 0) || read > CommandLine::kMostHistoryHours)
        return false;
    hours = read;
    return true;
}

constexpr char16_t kFirstHeldByte = 0xDC80;
constexpr char16_t kLastHeldByte = 0xDCFF;
constexpr unsigned char kFirstNonAscii = 0x80;
} // namespace

QString argumentText(const char* argument)
{
    std::string_view rest(argument, std::strlen(argument));
    QString text;
    while (!rest.empty()) {
        const std::size_t length = text::utf8SequenceLength(rest);
        if (length == 0) {
            // Only a byte from 0x80 up can fail to start a sequence.
            const auto byte = static_cast<unsigned char>(rest.front());
            text += QChar(static_cast<char16_t>(kFirstHeldByte + (byte - kFirstNonAscii)));
            rest.remove_prefix(1);
            continue;
        }
        text += QString::fromUtf8(rest.data(), static_cast<qsizetype>(length));
        rest.remove_prefix(length);
    }
    return text;
}

std::string argumentBytes(const QString& text)
{
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes += text.mid(i, 2).toStdString();
            ++i;
        } else if (unit.unicode() >= kFirstHeldByte && unit.unicode() <= kLastHeldByte) {
            bytes += static_cast<char>(kFirstNonAscii + (unit.unicode() - kFirstHeldByte));
        } else {
            bytes += QString(unit).toStdString();
        }
    }
    return bytes;
}

QStringList argumentTexts(int argc, char** argv)
{
    QStringList texts;
    for (int i = 0; i < argc; ++i)
        texts << argumentText(argv[i]);
    return texts;
}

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
    const QCommandLineOption historyHours(
        QStringLiteral("history-hours"),
        QObject::tr("Keep the last N hours of polls in memory, the oldest going first "
                    "(default %1, at most %2; about 25 MB an hour). Nothing is written "
                    "to disk unless exported (File > Export history...).")
            .arg(CommandLine::kDefaultHistoryHours)
            .arg(CommandLine::kMostHistoryHours),
        QStringLiteral("N"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(historyHours);
    parser.addPositionalArgument(
        QStringLiteral("DEVICE"),
        QObject::tr("The serial device to put in the Device field, ready for Open, "
                    "opened as exactly the bytes given (without it the field holds its "
                    "default)."),
        QStringLiteral("[DEVICE]"));

    QString error;
    double hours = CommandLine::kDefaultHistoryHours;
    if (!parser.parse(argumentTexts(argc, argv))) {
        error = parser.errorText();
    } else if (parser.isSet(historyHours) && !readHours(parser.value(historyHours), hours)) {
        error = QObject::tr("--history-hours takes a number of hours above 0 and up to %1, "
                            "not '%2'")
                    .arg(CommandLine::kMostHistoryHours)
                    .arg(parser.value(historyHours));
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
        // The error quotes what was given: shown so that it cannot steer the
        // terminal.
        const QString shown = QString::fromStdString(text::printable(argumentBytes(error)));
        print(stderr, QStringLiteral("pexa: %1\nTry 'pexa --help'.\n").arg(shown));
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
    CommandLine read{.exitStatus = std::nullopt, .device = std::nullopt, .historyHours = hours};
    // Without one, or after a bare "--", the field keeps its default.
    if (!parser.positionalArguments().isEmpty())
        read.device = argumentBytes(parser.positionalArguments().first());
    return read;
}

} // namespace pexa
