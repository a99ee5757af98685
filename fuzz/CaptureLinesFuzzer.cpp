// SPDX-License-Identifier: MIT
// pexa-capture's outputs built from polls, figures and checks made from the
// bytes: each JSON line must parse back, the JUnit report must be
// well-formed XML. The values keep to what a run can give (times inside a
// run of --seconds' longest, any wall-clock time the system clock holds, finite figures);
// the texts are any bytes.
#include "FuzzInput.h"
#include "capture/JsonLines.h"
#include "capture/JsonText.h"
#include "capture/JunitReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>

namespace {

using namespace std::chrono;
using namespace pexa;
using namespace pexa::capture;
using fuzz::expect;

constexpr auto kLongestRun = seconds(2'000'000);
// What the system clock can hold, a run short of its ends (1677 to 2262).
constexpr auto kFirstWallTime = duration_cast<seconds>(system_clock::duration::min()) + kLongestRun;
constexpr auto kLastWallTime = duration_cast<seconds>(system_clock::duration::max()) - kLongestRun;
constexpr std::size_t kFrameBytes = 256;
constexpr std::size_t kLongestText = 64;
constexpr std::array kEndings = {IoEnding::Complete, IoEnding::TimedOut, IoEnding::HungUp,
                                 IoEnding::Failed};
constexpr std::array kOutcomes = {DeviceOutcome::Held, DeviceOutcome::Lost,
                                  DeviceOutcome::NotOpened};
constexpr std::array kStatuses = {ExitStatus::ChecksHeld, ExitStatus::CheckFailed,
                                  ExitStatus::BadUsage, ExitStatus::DeviceNotOpened};
constexpr std::array<const char*, 4> kCheckNames = {"min-rate", "max-short", "max-timeouts",
                                                    "max-lost"};

class Made
{
public:
    Made(const std::uint8_t* data, std::size_t size) : m_bytes(data, size) {}

    template <typename T> T number() { return m_bytes.ConsumeIntegral<T>(); }
    template <typename T> T number(T least, T most)
    {
        return m_bytes.ConsumeIntegralInRange<T>(least, most);
    }
    bool flag() { return m_bytes.ConsumeBool(); }
    template <typename T, std::size_t N> T oneOf(const std::array<T, N>& values)
    {
        return values[m_bytes.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
    }
    double finite() { return m_bytes.ConsumeFloatingPoint<double>(); }
    std::string text() { return m_bytes.ConsumeRandomLengthString(kLongestText); }
    std::optional<std::uint8_t> reading()
    {
        return flag() ? std::optional(number<std::uint8_t>()) : std::nullopt;
    }
    microseconds span(microseconds most)
    {
        return microseconds(number<std::int64_t>(0, most.count()));
    }
    std::optional<microseconds> maybeSpan(microseconds most)
    {
        return flag() ? std::optional(span(most)) : std::nullopt;
    }

    RunClock clock()
    {
        const auto steady = steady_clock::time_point(span(kLongestRun));
        const auto wall = system_clock::time_point(microseconds(number<std::int64_t>(
            microseconds(kFirstWallTime).count(), microseconds(kLastWallTime).count())));
        return {steady, wall};
    }

    PollRecord poll(const RunClock& clock)
    {
        PollRecord record;
        record.started = clock.start() + span(kLongestRun);
        record.duration = span(seconds(10));
        record.frame = m_bytes.ConsumeBytes<std::uint8_t>(number<std::size_t>(0, kFrameBytes));
        record.frameEnding = oneOf(kEndings);
        record.frameTiming = timing();
        for (std::size_t i = 0; i < record.registers.size(); ++i) {
            RegisterReading& reading = record.registers[i];
            reading.reg = protocol::kPollTable[i].reg;
            reading.value = this->reading();
            reading.ending = oneOf(kEndings);
            reading.timing = timing();
        }
        record.outOfStep = flag();
        return record;
    }

    ExchangeTiming timing()
    {
        ExchangeTiming made{.bytesMoved = number<std::uint16_t>(), .replyWait = std::nullopt};
        if (flag())
            made.replyWait = span(seconds(2));
        return made;
    }

    RunFigures figures()
    {
        RunFigures f;
        f.polls = number<int>(0, INT32_MAX);
        f.wholeFrames = number<int>(0, f.polls);
        f.shortFrames = f.polls - f.wholeFrames;
        f.timedOutReads = number<int>(0, INT32_MAX);
        f.lostReads = number<int>(0, INT32_MAX);
        f.outOfStepPolls = number<int>(0, f.polls);
        f.seconds = duration<double>(span(kLongestRun)).count();
        f.pollsPerSecond = std::abs(finite());
        f.p50 = maybeSpan(seconds(10));
        f.p99 = maybeSpan(seconds(10));
        f.wireTime = {maybeSpan(seconds(10)), maybeSpan(seconds(10))};
        f.waitTime = {maybeSpan(seconds(10)), maybeSpan(seconds(10))};
        return f;
    }

    // A check of pexa-capture's own, or any name: the builders take text.
    std::vector<CheckResult> checks()
    {
        std::vector<CheckResult> made(number<std::size_t>(0, 4));
        for (CheckResult& check : made) {
            check.name = flag() ? std::string(oneOf(kCheckNames)) : text();
            check.limit = finite();
            check.measured = finite();
            check.held = flag();
        }
        return made;
    }

private:
    FuzzedDataProvider m_bytes;
};

void expectJsonLine(const std::string& line)
{
    expect(line.ends_with('\n') && line.find('\n') == line.size() - 1, "one line an object");
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    expect(error.error == QJsonParseError::NoError && document.isObject(),
           "each line is a JSON object");
}

void expectWellFormed(const QByteArray& report)
{
    QXmlStreamReader xml(report);
    while (!xml.atEnd())
        xml.readNext();
    expect(!xml.hasError(), "the JUnit report is well-formed XML");
}

// A string's text comes back as it went in when it is UTF-8.
void expectStringReadsBack(const std::string& text)
{
    const auto document =
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + jsonString(text) + "]"));
    expect(document.isArray(), "a string is JSON");
    const QByteArray utf8 = QByteArray::fromStdString(text);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
    if (QString(decode(utf8)).toUtf8() == utf8)
        expect(document.array().at(0).toString().toUtf8() == utf8, "UTF-8 text reads back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Made made(data, size);
    const RunClock clock = made.clock();
    const PollRecord record = made.poll(clock);
    expectJsonLine(pollLine(made.number<std::uint64_t>(), record, clock));
    expectJsonLine(getLine({made.reading(), made.reading()}, record.started, clock));
    const std::vector<CheckResult> checks = made.checks();
    const RunFigures figures = made.figures();
    expectJsonLine(summaryLine(figures, checks, made.oneOf(kOutcomes), made.oneOf(kStatuses)));
    for (const CheckResult& check : checks)
        expectStringReadsBack(check.name);
    const std::string device = made.text();
    expectWellFormed(
        junitReport(QString::fromLocal8Bit(device.data(), static_cast<qsizetype>(device.size())),
                    made.oneOf(kOutcomes), checks, figures.seconds));
    return 0;
}
