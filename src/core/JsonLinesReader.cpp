// SPDX-License-Identifier: MIT
#include "core/JsonLinesReader.h"

#include "core/PollDecoder.h"
#include "core/PollRecord.h"
#include "protocol/PollTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace pexa {

using namespace std::chrono;

namespace {

constexpr std::array kEndingNames = {
    std::pair{"complete", IoEnding::Complete},
    std::pair{"timed out", IoEnding::TimedOut},
    std::pair{"hung up", IoEnding::HungUp},
    std::pair{"failed", IoEnding::Failed},
};
// "2027-01-03T14:36:55.264771Z": the seconds, then the microseconds.
constexpr qsizetype kSecondsLength = 19;
constexpr qsizetype kWallTimeLength = 27;
constexpr int kMicrosDigits = 6;

// What a line of the file must hold; the reason names the line's fault.
class LineFields
{
public:
    LineFields(const wirelog::LineReader& lines, std::size_t line, QJsonObject object)
        : m_lines(lines), m_line(line), m_object(std::move(object))
    {
    }

    [[noreturn]] void fail(const std::string& reason) const
    {
        throw wirelog::WireLogReadError(m_lines.name(), m_line, reason);
    }
    QJsonValue field(const QJsonObject& in, const char* name) const
    {
        QJsonValue value = in[QLatin1String(name)];
        if (value.isUndefined())
            fail(std::string("a poll without \"") + name + "\"");
        return value;
    }
    QJsonValue field(const char* name) const { return field(m_object, name); }
    std::int64_t count(const QJsonValue& value, const char* name) const
    {
        if (!value.isDouble() || value.toDouble() < 0)
            fail(std::string("\"") + name + "\" is no count");
        return value.toInteger();
    }
    std::optional<std::uint8_t> byte(const QJsonValue& value) const
    {
        if (value.isNull())
            return std::nullopt;
        const auto n = value.toInteger(-1);
        if (!value.isDouble() || n < 0 || n > UINT8_MAX)
            fail("a byte out of range");
        return static_cast<std::uint8_t>(n);
    }
    IoEnding ending(const QJsonValue& value) const
    {
        const std::string name = value.toString().toStdString();
        const auto* found = std::ranges::find_if(
            kEndingNames, [&name](const auto& known) { return name == known.first; });
        if (found == kEndingNames.end())
            fail("\"" + name + "\" is no ending of a read");
        return found->second;
    }
    system_clock::time_point wallTime() const
    {
        const QString text = field("wall_time").toString();
        const QDateTime whole =
            QDateTime::fromString(text.left(kSecondsLength) + u'Z', Qt::ISODate);
        bool micros = false;
        const int fraction = text.mid(kSecondsLength + 1, kMicrosDigits).toInt(&micros);
        if (!whole.isValid() || !micros || text.size() != kWallTimeLength)
            fail("\"wall_time\" is no time of day");
        return system_clock::time_point(seconds(whole.toSecsSinceEpoch())) + microseconds(fraction);
    }
    const QJsonObject& object() const { return m_object; }

private:
    const wirelog::LineReader& m_lines;
    std::size_t m_line;
    QJsonObject m_object;
};

HeldPoll pollOf(const LineFields& fields)
{
    PollRecord record;
    record.started =
        steady_clock::time_point(microseconds(fields.count(fields.field("time_us"), "time_us")));
    record.duration = microseconds(fields.count(fields.field("duration_us"), "duration_us"));
    const QJsonObject frame = fields.field("frame").toObject();
    const QJsonArray samples = fields.field(frame, "samples").toArray();
    if (samples.size() > static_cast<qsizetype>(protocol::kFrameSize) ||
        samples.size() != fields.count(fields.field(frame, "length"), "length"))
        fields.fail("a frame whose length is not its samples'");
    for (const auto& sample : samples)
        record.frame.push_back(fields.byte(sample).value_or(0));
    const QJsonObject endings = fields.field("endings").toObject();
    record.frameEnding = fields.ending(fields.field(endings, "frame"));
    const QJsonObject registers = fields.field("registers").toObject();
    PollDecoder decoder;
    for (std::size_t i = 0; i < protocol::kPollTable.size(); ++i) {
        const auto& row = protocol::kPollTable.at(i);
        const std::string reg = std::to_string(row.reg);
        auto& reading = record.registers.at(i);
        reading.reg = row.reg;
        reading.value = fields.byte(fields.field(registers, reg.c_str()));
        reading.ending = fields.ending(fields.field(endings, reg.c_str()));
        if (reading.value)
            decoder.take(row, *reading.value);
    }
    record.values = decoder.values();
    record.outOfStep = fields.field("out_of_step").toBool();
    return HeldPoll::of(record, fields.wallTime());
}

} // namespace

JsonLinesReader::JsonLinesReader(wirelog::LineReader lines, std::size_t indexEvery)
    : m_lines(std::move(lines)), m_indexEvery(std::max<std::size_t>(1, indexEvery))
{
}

void JsonLinesReader::seek(const IndexEntry& entry)
{
    m_lines.seek({entry.at.offset, entry.at.linesBefore});
    m_polls = entry.poll;
    m_ready.clear();
}

std::optional<RecordedPiece> JsonLinesReader::next()
{
    if (!m_ready.empty()) {
        auto piece = std::move(m_ready.back());
        m_ready.pop_back();
        return piece;
    }
    for (;;) {
        const wirelog::WireLogStream::Position at{m_lines.offset(), m_lines.lineCount(), {}};
        const auto text = m_lines.next();
        if (!text)
            return std::nullopt;
        m_lastOffset = at.offset;
        if (auto piece = pieceOf(*text, m_lines.lineCount())) {
            if (std::holds_alternative<HeldPoll>(piece->what)) {
                if (m_polls % m_indexEvery == 0 &&
                    (m_index.empty() || m_index.back().poll < m_polls))
                    m_index.push_back({m_polls, at});
                ++m_polls;
            }
            return piece;
        }
    }
}

std::optional<RecordedPiece> JsonLinesReader::pieceOf(std::string_view text, std::size_t line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    const LineFields fields(m_lines, line, document.object());
    if (!document.isObject())
        fields.fail("not a JSON object: " + error.errorString().toStdString());
    const QString type = fields.object()["type"].toString();
    if (type == u"poll")
        return RecordedPiece{pollOf(fields), line};
    if (type == u"summary")
        return std::nullopt;
    if (type != u"get")
        fields.fail("not a line pexa-capture writes");
    // Get's reads, each other traffic: the second comes next.
    const auto at =
        steady_clock::time_point(microseconds(fields.count(fields.field("time_us"), "time_us")));
    const QJsonObject registers = fields.field("registers").toObject();
    std::vector<RecordedPiece> reads;
    for (const std::uint8_t reg : {protocol::kIdent0, protocol::kIdent1}) {
        const auto byte = fields.byte(fields.field(registers, std::to_string(reg).c_str()));
        OtherTraffic traffic{at, {reg}, false, {}};
        if (byte)
            traffic.received.push_back(*byte);
        reads.push_back({std::move(traffic), line});
    }
    m_ready.push_back(std::move(reads.back()));
    return std::move(reads.front());
}

} // namespace pexa
