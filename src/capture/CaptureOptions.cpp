// SPDX-License-Identifier: MIT
#include "capture/CaptureOptions.h"

#include "platform/AppInfo.h"
#include "platform/CommandLine.h"
#include "posix/Result.h"

#include <QCommandLineParser>

#include <cmath>

namespace pexa::capture {

namespace {
// Readers of option values: the value, or nothing and why in a few words.
auto wholeNumberFrom(int least)
{
    // The reader keeps least by copy, so it stays usable after this call returns. why is written
    // only when the value is refused. With least 1, as --polls has it, "0", "2.5" and "abc" all
    // fail with the same words, and so does 3000000000, which does not fit an int.
    return [least](const QString& text, QString& why) -> std::optional<int> {
        bool ok = false;
        const int number = text.toInt(&ok);
        // ok has to be tested as well as the number: toInt gives 0 for text it cannot read, and 0
        // would pass where least is 0, as for --max-short.
        if (ok && number >= least)
            return number;
        why = QStringLiteral("not a whole number from %1 up").arg(least);
        return std::nullopt;
    };
}

auto decimalAbove(double least, bool leastAllowed, std::optional<int> most = std::nullopt)
{
    // leastAllowed says whether the lower bound itself is taken; the upper bound, when there is
    // one, is taken. For --seconds (0, not allowed, at most 2000000), "0" is refused, "0.5" and
    // "2000000" pass and "2000000.5" is refused. --min-rate takes 0 and has no upper bound.
    return [=](const QString& text, QString& why) -> std::optional<double> {
        bool ok = false;
        const double number = text.toDouble(&ok); // a point, whatever the user's locale
        if (!ok || !std::isfinite(number) || number < least || (!leastAllowed && number == least)) {
            why = QString::fromLatin1(leastAllowed ? "not a number from %1 up"
                                                   : "not a number above %1")
                      .arg(least);
            return std::nullopt;
        }
        // The upper bound has words of its own, so that the user learns the limit rather than only
        // that the number is wrong.
        if (most && number > *most) {
            why = QStringLiteral("more than %1").arg(*most);
            return std::nullopt;
        }
        return number;
    };
}

// The longest run asked in seconds: its deadline still fits the event
// loop's timer, which counts whole milliseconds in an int.
constexpr int kLongestRunSeconds = 2'000'000;

// The option's value through read, when it was given and nothing before it
// was wrong; a wrong one leaves error naming the option and the value.
template <typename Read>
auto valueOf(const QCommandLineParser& parser, const QCommandLineOption& option, Read read,
             QString& error) -> decltype(read(QString(), error))
{
    // Once one option is wrong, later calls return here, so error keeps the first fault. Nothing
    // returned can therefore mean "not given" or "not read": the caller must look at error before
    // it uses any of the values.
    if (!parser.isSet(option) || !error.isEmpty())
        return std::nullopt;
    QString why;
    auto value = read(parser.value(option), why);
    // names().last() is the name the message shows. The three texts go into one arg call, which
    // fills the places in a single pass, so a "%1" typed by the user inside the value is not
    // filled in turn.
    if (!value)
        error =
            QStringLiteral("--%1 '%2': %3").arg(option.names().last(), parser.value(option), why);
    return value;
}

// The outputs are opened by the UTF-8 of their names, through Qt as well as
// the system: a name holding other bytes would reach another file than the
// one given, or pass for another output's. Fails with the first such one,
// in a usage error's words.
posix::Result<void, QString> namesAreUtf8(const QCommandLineParser& parser,
                                          std::initializer_list<QCommandLineOption> outputs)
{
    using Named = posix::Result<void, QString>;
    for (const QCommandLineOption& option : outputs) {
        const QString name = parser.value(option);
        if (parser.isSet(option) && argumentBytes(name) != name.toStdString())
            return Named::failure(QStringLiteral("--%1 '%2': not UTF-8; give the file a UTF-8 name")
                                      .arg(option.names().last(), name));
    }
    return Named::success();
}

// An empty run is what makes the reading an answer rather than something to start. This text has
// no line end of its own, unlike the help and version texts, which carry theirs.
CommandLineReading usageError(const QString& what)
{
    return {.run = std::nullopt,
            .status = ExitStatus::BadUsage,
            .answer = QStringLiteral("pexa-capture: %1 (see pexa-capture --help)").arg(what)};
}

// The status is ChecksHeld, which is 0, so a script that asks for --help or --version sees
// success.
CommandLineReading answer(const QString& text)
{
    return {.run = std::nullopt, .status = ExitStatus::ChecksHeld, .answer = text};
}

// A value name that is not empty is what makes the parser expect a value after the option. The
// description stays empty because captureHelp writes the help by hand.
QCommandLineOption valued(const QStringList& names, const QString& valueName)
{
    return {names, QString(), valueName};
}
} // namespace

QString captureHelp()
{
    return QStringLiteral(
        "Usage: pexa-capture [options] DEVICE\n"
        "Polls DEVICE every 0.05 s as pexa's Run does, without a window, and writes what\n"
        "each poll saw as JSON Lines (one object per poll, then a summary object).\n"
        "\n"
        "Options:\n"
        "  --polls N         stop after N polls\n"
        "  --seconds S       stop after S seconds, at most 2000000 (default: run until\n"
        "                    SIGINT, SIGTERM or SIGHUP)\n"
        "  --get             read registers 0 and 1 once before polling\n"
        "  --send TEXT       send TEXT and a carriage return before polling\n"
        "  -o, --output FILE write the JSON Lines to FILE instead of standard output\n"
        "                    ('-': standard output)\n"
        "  --csv FILE        also write one row per poll: time, registers, 256 samples\n"
        "                    ('-': standard output, when -o names a file)\n"
        "  --frames DIR      also write each whole frame as a 16 x 16 PNG into DIR,\n"
        "                    which holds no frames of an earlier run\n"
        "  --junit FILE      write a JUnit XML report, one test case per check\n"
        "  --low-latency     at every open, ask the driver of an FTDI adapter whose\n"
        "                    latency timer is above 1 ms to hand replies over at once,\n"
        "                    as pexa's Make line fast does; the setting found comes\n"
        "                    back when the device is let go\n"
        "  --record FILE     record every byte on the line as a wire log in FILE\n"
        "  -q, --quiet       no progress line on standard error\n"
        "  -h, --help        show this help and exit\n"
        "  -v, --version     show the version and exit\n"
        "\n"
        "Checks (min-polls, at least one poll finished, always; the others when given):\n"
        "  --min-rate R      at least R polls per second over the run\n"
        "  --max-short N     at most N short frames (fewer than 256 bytes)\n"
        "  --max-timeouts N  at most N register reads that timed out, --get's included\n"
        "  --max-lost N      at most N reads lost to a hang-up or a failure of the line\n"
        "  --max-out-of-step N\n"
        "                    at most N polls that found bytes no request asked for\n"
        "\n"
        "Exit status:\n"
        "  0  every check held\n"
        "  1  a check failed (the summary and the JUnit report name it)\n"
        "  2  bad usage (the option and value named), two outputs on one file or on\n"
        "     DEVICE, a file named by an option could not be written, or the\n"
        "     recording (--record) stopped mid-run\n"
        "  3  the device could not be opened (the cause named on standard error and\n"
        "     in the summary)\n"
        "  4  the device was lost and did not come back within the run\n"
        "  2 comes before the others, and 3 and 4 before any check.\n");
}

CommandLineReading readCaptureCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption get(QStringLiteral("get"));
    const QCommandLineOption lowLatency(QStringLiteral("low-latency"));
    const QCommandLineOption polls = valued({QStringLiteral("polls")}, QStringLiteral("N"));
    const QCommandLineOption seconds = valued({QStringLiteral("seconds")}, QStringLiteral("S"));
    const QCommandLineOption send = valued({QStringLiteral("send")}, QStringLiteral("TEXT"));
    const QCommandLineOption output =
        valued({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("FILE"));
    const QCommandLineOption csv = valued({QStringLiteral("csv")}, QStringLiteral("FILE"));
    const QCommandLineOption frames = valued({QStringLiteral("frames")}, QStringLiteral("DIR"));
    const QCommandLineOption junit = valued({QStringLiteral("junit")}, QStringLiteral("FILE"));
    const QCommandLineOption record = valued({QStringLiteral("record")}, QStringLiteral("FILE"));
    const QCommandLineOption minRate = valued({QStringLiteral("min-rate")}, QStringLiteral("R"));
    const QCommandLineOption maxShort = valued({QStringLiteral("max-short")}, QStringLiteral("N"));
    const QCommandLineOption maxTimeouts =
        valued({QStringLiteral("max-timeouts")}, QStringLiteral("N"));
    const QCommandLineOption maxLost = valued({QStringLiteral("max-lost")}, QStringLiteral("N"));
    const QCommandLineOption maxOutOfStep =
        valued({QStringLiteral("max-out-of-step")}, QStringLiteral("N"));
    const QList<QCommandLineOption> withValues{polls,       seconds, send,        output,  csv,
                                               frames,      junit,   record,      minRate, maxShort,
                                               maxTimeouts, maxLost, maxOutOfStep};
    parser.addOptions({help, version, quiet, get, lowLatency});
    parser.addOptions(withValues);

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError(QStringLiteral("unknown option '%1%2'")
                                  .arg(unknown.first().size() == 1 ? "-" : "--", unknown.first()));
        return usageError(parser.errorText().remove(QLatin1Char('.')).toLower());
    }
    if (parser.isSet(help))
        return answer(captureHelp());
    if (parser.isSet(version))
        return answer(QStringLiteral("pexa-capture %1\n").arg(applicationVersion()));
    for (const QCommandLineOption& option : withValues) {
        if (parser.values(option).size() > 1)
            return usageError(
                QStringLiteral("--%1 given more than once").arg(option.names().last()));
        if (parser.isSet(option) && parser.value(option).isEmpty() &&
            option.names() != send.names())
            return usageError(
                QStringLiteral("--%1: the value is empty").arg(option.names().last()));
    }

    CaptureOptions options;
    QString error;
    options.polls = valueOf(parser, polls, wholeNumberFrom(1), error);
    options.seconds = valueOf(parser, seconds, decimalAbove(0, false, kLongestRunSeconds), error);
    options.thresholds.minRate = valueOf(parser, minRate, decimalAbove(0, true), error);
    options.thresholds.maxShort = valueOf(parser, maxShort, wholeNumberFrom(0), error);
    options.thresholds.maxTimeouts = valueOf(parser, maxTimeouts, wholeNumberFrom(0), error);
    options.thresholds.maxLost = valueOf(parser, maxLost, wholeNumberFrom(0), error);
    options.thresholds.maxOutOfStep = valueOf(parser, maxOutOfStep, wholeNumberFrom(0), error);
    if (!error.isEmpty())
        return usageError(error);

    const QStringList devices = parser.positionalArguments();
    if (devices.isEmpty())
        return usageError(QStringLiteral("no DEVICE given"));
    if (devices.size() > 1)
        return usageError(QStringLiteral("unexpected argument '%1'").arg(devices.at(1)));
    if (devices.first().isEmpty())
        return usageError(QStringLiteral("the DEVICE argument is empty"));
    options.device = devices.first();
    options.get = parser.isSet(get);
    options.quiet = parser.isSet(quiet);
    options.lowLatency = parser.isSet(lowLatency);
    const auto text = [&](const QCommandLineOption& option) {
        return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
    };
    options.send = text(send);
    options.output = text(output);
    options.csv = text(csv);
    options.frames = text(frames);
    options.junit = text(junit);
    options.record = text(record);
    if (const auto named = namesAreUtf8(parser, {output, csv, frames, junit, record});
        !named.succeeded())
        return usageError(named.error());
    // "-" is standard output, by convention, for the outputs written as the
    // polls come; a report written whole at the end, or a wire log, has no
    // place among them.
    if (options.output == kStandardOutput)
        options.output.reset();
    for (const auto& [option, value] :
         {std::pair{junit, options.junit}, {record, options.record}}) {
        if (value == kStandardOutput)
            return usageError(QStringLiteral("--%1 '-': not to standard output; name a file")
                                  .arg(option.names().last()));
    }
    if (options.csv == kStandardOutput && !options.output)
        return usageError(
            QStringLiteral("--csv '-': standard output takes the JSON Lines; give -o a file"));
    return {.run = options, .status = ExitStatus::ChecksHeld, .answer = {}};
}

} // namespace pexa::capture
