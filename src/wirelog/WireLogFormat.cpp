// SPDX-License-Identifier: MIT
#include "wirelog/WireLogFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <span>
#include <vector>

namespace pexa::wirelog {

namespace {

using namespace std::chrono;
using Kind = WireLogEvent::Kind;

// Turns wire log events into text and back. An event's line is a time in microseconds, the kind's
// name and what that kind carries, parted by single spaces. appendLine() writes bytes as
// lower-case hex and escapes paths, so no field holds a space; parseLine() splits at the spaces,
// finds the kind by its name and leaves the rest to readFields(). The two sides must change
// together. Parsers return nullopt for malformed text, and no state is kept between calls.
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0x0f;
constexpr std::size_t kFractionDigits = 6;
constexpr auto kMicrosPerSecond = microseconds(seconds(1)).count();
constexpr std::size_t kNumberTextSize = 32; // any 64-bit number, with a dot
constexpr char kEscape = '%';
constexpr std::string_view kNoBytes = "-";
// The settings line: four flag words in hex, then two speeds in decimal.
constexpr std::size_t kFlagWords = 4;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

struct KindName
{
    Kind kind;
    std::string_view name;
};
// Read in both directions: nameOf() finds the name by kind, parseLine() the kind by name. Names
// must be unique and hold no space, at which fields() would split them.
constexpr std::array kKindNames = {
    KindName{Kind::Opened, "open"},        KindName{Kind::SettingsFound, "settings"},
    KindName{Kind::HostBytes, "host"},     KindName{Kind::DeviceBytes, "dev"},
    KindName{Kind::TextLine, "text"},      KindName{Kind::PollStarted, "poll"},
    KindName{Kind::PollEnded, "poll-end"}, KindName{Kind::HungUp, "hup"},
    KindName{Kind::Closed, "close"}};

// The search result is dereferenced unchecked, so each Kind needs its entry in kKindNames.
std::string_view nameOf(Kind kind)
{
    return std::find_if(kKindNames.begin(), kKindNames.end(),
                        [kind](const KindName& k) { return k.kind == kind; })
        ->name;
}

// The value is the character's place in kHexDigits: 'a' gives 10. Upper-case 'A' is not in it and
// gives -1.
int hexDigit(char c)
{
    const auto at = kHexDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// High half first: for 0xa7, the shift gives 10, 'a', and the mask gives 7, '7'. A byte always
// takes two characters, which hexBytes() and unescaped() rely on.
void appendHex(std::string& out, std::uint8_t byte)
{
    out += kHexDigits[byte >> kNibbleBits];
    out += kHexDigits[byte & kNibbleMask];
}

void appendHex(std::string& out, std::span<const std::uint8_t> bytes)
{
    for (const auto byte : bytes)
        appendHex(out, byte);
}

template <typename T> void appendNumber(std::string& out, T value, int base = kDecimalBase)
{
    std::array<char, kNumberTextSize> text{};
    // to_chars() writes no terminating null, so its end pointer bounds the text. The buffer suits
    // bases 10 and 16; base 2 could need 64 characters.
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, base).ptr;
    out.append(text.data(), end);
}

// The padding keeps the fraction's leading zeros: 12000345 microseconds split into 12 and 345 and
// give "12.000345". secondsWithMicros() insists on six digits.
std::string seconds6(microseconds time)
{
    std::array<char, kNumberTextSize> text{};
    std::snprintf(text.data(), text.size(), "%lld.%06lld",
                  static_cast<long long>(time.count() / kMicrosPerSecond),
                  static_cast<long long>(time.count() % kMicrosPerSecond));
    return text.data();
}

// Paths may hold spaces; the line's fields may not.
bool needsEscape(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative and compare below a space. As
    // unsigned they pass unescaped, so UTF-8 paths stay as they are.
    const auto byte = static_cast<unsigned char>(c);
    constexpr unsigned char kDelete = 0x7f;
    return byte <= ' ' || byte == kDelete || c == kEscape;
}

// The escape character is escaped too, which keeps the text reversible: "/dev/a b%" becomes
// "/dev/a%20b%25".
void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        if (!needsEscape(c)) {
            out += c;
            continue;
        }
        out += kEscape;
        appendHex(out, static_cast<std::uint8_t>(c));
    }
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kEscape) {
            out += text[i];
            continue;
        }
        // Both digits must be there: in "a%2" the escape is at 1, and 1 + 2 reaches the size, 3,
        // so the text is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%20" this is 2 << 4 | 0 = 32, a space.
        out += static_cast<char>(high << kNibbleBits | low);
        i += 2;
    }
    return out;
}

// The fields are views into line, so its characters must outlive them.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    // With <= a trailing space yields an empty last field: in "a " the second round starts at 2,
    // the size, and adds "". An empty line likewise gives one empty field, so parseHeader() can
    // read parts[0] unchecked.
    for (std::size_t start = 0; start <= line.size();) {
        const auto end = std::min(line.find(' ', start), line.size());
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The whole text must be one number that fits T: "12x" ends too early and 4294967296 overflows a
// uint32_t, so both give nullopt. "0" passes, "07" does not.
template <typename T> std::optional<T> number(std::string_view text, int base = kDecimalBase)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Leading zeros or signs would let one value have many spellings.
    const bool canonical = !text.empty() && (text.size() == 1 || text[0] != '0');
    if (!canonical || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Refuses empty text as well as an odd count of digits, so a field of bytes holds at least one.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view hex)
{
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << kNibbleBits | low));
    }
    return bytes;
}

// Seconds with six decimals; a time at or past kTimeLimit reads as
// kTimeLimit, for the caller to refuse without overflowing on the way.
std::optional<microseconds> secondsWithMicros(std::string_view text)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 != kFractionDigits)
        return std::nullopt;
    const auto whole = number<std::uint64_t>(text.substr(0, dot));
    std::uint64_t fraction = 0;
    const auto digits = text.substr(dot + 1);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    if (!whole || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (*whole >= static_cast<std::uint64_t>(duration_cast<seconds>(kTimeLimit).count()) + 1)
        return kTimeLimit;
    return std::min(microseconds(seconds(*whole)) + microseconds(fraction), kTimeLimit);
}

std::string outOfRange(std::string_view what, std::string_view time)
{
    return std::string(what) + " '" + std::string(time) + "' out of range (below " +
           std::to_string(kTimeLimit.count()) + " us)";
}

// Sets the reason and yields the empty result at once, so that parseLine() can refuse in a single
// return.
std::optional<WireLogEvent> refuse(ParseFailure& failure, std::string reason)
{
    failure.reason = std::move(reason);
    return std::nullopt;
}

// Changes event only after both fields have proved good.
bool readOpened(WireLogEvent& event, const std::vector<std::string_view>& rest)
{
    if (rest.size() != 2)
        return false;
    const auto speed = number<std::uint32_t>(rest[0]);
    auto path = unescaped(rest[1]);
    if (!speed || !path || path->empty())
        return false;
    event.speed = *speed;
    event.path = std::move(*path);
    return true;
}

// May leave settings partly filled when it returns false; parseLine() then drops the whole event.
bool readSettings(FoundLineSettings& settings, const std::vector<std::string_view>& rest)
{
    constexpr std::size_t kNumbers = kFlagWords + 2;
    if (rest.size() != kNumbers + 1)
        return false;
    // In the order in which appendLine() writes them. The index also picks the base: "10" is 16
    // among the first four, the flag words, but 10 as a speed.
    const std::array<std::uint32_t*, kNumbers> targets = {
        &settings.inputFlags, &settings.outputFlags, &settings.controlFlags,
        &settings.localFlags, &settings.inputSpeed,  &settings.outputSpeed};
    for (std::size_t i = 0; i < kNumbers; ++i) {
        const auto value = number<std::uint32_t>(rest[i], i < kFlagWords ? kHexBase : kDecimalBase);
        if (!value)
            return false;
        *targets[i] = *value;
    }
    // Tested before hexBytes(), which would refuse the mark. The list then stays as it was, empty
    // in a new event.
    if (rest.back() == kNoBytes)
        return true;
    auto characters = hexBytes(rest.back());
    if (characters)
        settings.controlCharacters = std::move(*characters);
    return characters.has_value();
}

// The fields after the time and the kind's name, read into event.
bool readFields(WireLogEvent& event, const std::vector<std::string_view>& rest)
{
    switch (event.kind) {
    case Kind::Opened:
        return readOpened(event, rest);
    case Kind::SettingsFound:
        return readSettings(event.settings, rest);
    case Kind::HostBytes:
    case Kind::DeviceBytes:
    case Kind::TextLine: {
        // The count is tested first, since rest[0] may not exist.
        auto bytes = rest.size() == 1 ? hexBytes(rest[0]) : std::nullopt;
        if (bytes)
            event.bytes = std::move(*bytes);
        return bytes.has_value();
    }
    case Kind::PollStarted:
    case Kind::PollEnded: {
        const auto poll = rest.size() == 1 ? number<std::uint64_t>(rest[0]) : std::nullopt;
        if (poll)
            event.poll = *poll;
        return poll.has_value();
    }
    case Kind::HungUp:
    case Kind::Closed:
        // A trailing space counts as an empty field, so "5 close " is refused.
        return rest.empty();
    }
    return false;
}

} // namespace

// The clock's reading is cut to whole microseconds. A start at 12.000345 seconds gives
// "pexa-wire-log 1 monotonic 12.000345", the four fields parseHeader() expects.
std::string formatHeader(steady_clock::time_point start)
{
    std::string line(kFormatName);
    line += ' ';
    appendNumber(line, kFormatVersion);
    line += " monotonic ";
    line += seconds6(duration_cast<microseconds>(start.time_since_epoch()));
    return line;
}

namespace {

// The event's line with bytes and path standing for its own, which a writer
// may have cut to fit the line.
void appendOneLine(std::string& out, const WireLogEvent& event, std::span<const std::uint8_t> bytes,
                   std::string_view path)
{
    appendNumber(out, static_cast<long long>(event.time.count()));
    out += ' ';
    out += nameOf(event.kind);
    switch (event.kind) {
    case Kind::Opened:
        out += ' ';
        appendNumber(out, event.speed);
        out += ' ';
        appendEscaped(out, path);
        break;
    case Kind::SettingsFound: {
        const auto& s = event.settings;
        for (const auto flags : {s.inputFlags, s.outputFlags, s.controlFlags, s.localFlags}) {
            out += ' ';
            appendNumber(out, flags, kHexBase);
        }
        for (const auto speed : {s.inputSpeed, s.outputSpeed}) {
            out += ' ';
            appendNumber(out, speed);
        }
        out += ' ';
        if (s.controlCharacters.empty())
            out += kNoBytes;
        appendHex(out, s.controlCharacters);
        break;
    }
    case Kind::HostBytes:
    case Kind::DeviceBytes:
    case Kind::TextLine:
        out += ' ';
        appendHex(out, bytes);
        break;
    case Kind::PollStarted:
    case Kind::PollEnded:
        out += ' ';
        appendNumber(out, event.poll);
        break;
    case Kind::HungUp:
    case Kind::Closed:
        break;
    }
    out += '\n';
}

} // namespace

void appendLine(std::string& out, const WireLogEvent& event)
{
    const std::string_view path =
        std::string_view(event.path).substr(0, std::min(event.path.size(), kLongestPath));
    const std::span<const std::uint8_t> bytes = event.bytes;
    if (bytes.size() <= kMostBytesALine) {
        appendOneLine(out, event, bytes, path);
        return;
    }
    for (std::size_t from = 0; from < bytes.size(); from += kMostBytesALine)
        appendOneLine(out, event,
                      bytes.subspan(from, std::min(kMostBytesALine, bytes.size() - from)), path);
}

std::string formatLine(const WireLogEvent& event)
{
    std::string line;
    appendOneLine(line, event, event.bytes, event.path);
    line.pop_back();
    return line;
}

std::optional<Header> parseHeader(std::string_view line, ParseFailure& failure)
{
    const auto parts = fields(line);
    if (parts[0] != kFormatName) {
        failure.reason = "not a wire log (the first line should start with \"" +
                         std::string(kFormatName) + "\")";
        return std::nullopt;
    }
    const auto version = parts.size() > 1 ? number<unsigned>(parts[1]) : std::nullopt;
    if (!version) {
        failure.reason = "malformed first line (no version)";
        return std::nullopt;
    }
    Header header{*version, {}};
    if (*version != kFormatVersion)
        return header; // the rest is the other version's business
    const auto start =
        parts.size() == 4 && parts[2] == "monotonic" ? secondsWithMicros(parts[3]) : std::nullopt;
    if (!start) {
        failure.reason =
            "malformed first line (expected \"monotonic <seconds>\" after the version)";
        return std::nullopt;
    }
    if (*start >= kTimeLimit) {
        failure.reason = outOfRange("start", parts[3]);
        return std::nullopt;
    }
    header.start = *start;
    return header;
}

std::optional<WireLogEvent> parseLine(std::string_view line, ParseFailure& failure)
{
    const auto parts = fields(line);
    if (parts.size() < 2)
        return refuse(failure, "malformed line (expected \"<microseconds> <event> ...\")");
    const auto time = number<std::int64_t>(parts[0]);
    if (!time || *time < 0)
        return refuse(failure, "malformed time '" + std::string(parts[0]) + "'");
    if (microseconds(*time) >= kTimeLimit)
        return refuse(failure, outOfRange("time", parts[0]));
    const auto* const named = std::find_if(kKindNames.begin(), kKindNames.end(),
                                           [&](const KindName& k) { return k.name == parts[1]; });
    if (named == kKindNames.end())
        return refuse(failure, "unknown event '" + std::string(parts[1]) + "'");
    WireLogEvent event;
    event.kind = named->kind;
    event.time = microseconds(*time);
    if (!readFields(event, {parts.begin() + 2, parts.end()}))
        return refuse(failure, "malformed " + std::string(named->name) + " line");
    return event;
}

std::optional<WireLogEvent> parseFirstFormatLine(std::string_view line, ParseFailure& failure)
{
    const auto malformed = [&] {
        return refuse(failure, "malformed line in a log of pexa-sim's first format");
    };
    const auto parts = fields(line);
    if (parts.size() < 2)
        return malformed();
    const auto time = secondsWithMicros(parts[0]);
    if (!time)
        return malformed();
    if (*time >= kTimeLimit)
        return refuse(failure, outOfRange("time", parts[0]));
    WireLogEvent event;
    event.time = *time;
    if (parts[1] == "hup" && parts.size() == 2) {
        event.kind = Kind::HungUp;
        return event;
    }
    const bool received = parts[1] == "rx" && parts.size() == 3;
    const bool sent = parts[1] == "tx" && parts.size() == 4;
    const auto request = received || sent ? hexBytes(parts[2]) : std::nullopt;
    if (!request || request->size() != 1)
        return malformed();
    event.kind = received ? Kind::HostBytes : Kind::DeviceBytes;
    auto bytes = received ? request : hexBytes(parts[3]);
    if (!bytes)
        return malformed();
    event.bytes = std::move(*bytes);
    return event;
}

bool startsWithSeconds(std::string_view line)
{
    return secondsWithMicros(fields(line)[0]).has_value();
}

} // namespace pexa::wirelog
