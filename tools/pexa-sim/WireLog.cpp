// SPDX-License-Identifier: MIT
#include "pexa-sim/WireLog.h"

#include "posix/SystemCall.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace pexa::sim {

namespace {

using namespace std::chrono;

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0x0f;
// Decimals of the seconds in a time, as "%06lld" writes them.
constexpr std::size_t kFractionDigits = 6;
constexpr auto kMicrosPerSecond = microseconds(seconds(1)).count();
// Enough for any count of microseconds.
constexpr std::size_t kTimeTextSize = 32;

void appendHex(std::string& out, std::uint8_t byte)
{
    out += kHexDigits[byte >> kNibbleBits];
    out += kHexDigits[byte & kNibbleMask];
}

std::optional<std::uint8_t> hexByte(std::string_view text)
{
    const auto digit = [](char c) -> int {
        const auto at = kHexDigits.find(c);
        return at == std::string_view::npos ? -1 : static_cast<int>(at);
    };
    if (text.size() != 2 || digit(text[0]) < 0 || digit(text[1]) < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(digit(text[0]) << kNibbleBits | digit(text[1]));
}

std::optional<std::uint64_t> decimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<microseconds> timestamp(std::string_view text)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 != kFractionDigits)
        return std::nullopt;
    const auto whole = decimal(text.substr(0, dot));
    const auto fraction = decimal(text.substr(dot + 1));
    if (!whole || !fraction)
        return std::nullopt;
    return seconds(*whole) + microseconds(*fraction);
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    for (std::size_t start = 0; start <= line.size();) {
        const auto end = std::min(line.find(' ', start), line.size());
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

std::string formatWireLine(const WireEvent& event)
{
    std::array<char, kTimeTextSize> time{};
    std::snprintf(time.data(), time.size(), "%lld.%06lld",
                  static_cast<long long>(event.time.count() / kMicrosPerSecond),
                  static_cast<long long>(event.time.count() % kMicrosPerSecond));
    std::string line = time.data();
    switch (event.kind) {
    case WireEvent::Kind::Received:
        line += " rx ";
        appendHex(line, event.byte);
        break;
    case WireEvent::Kind::Sent:
        line += " tx ";
        appendHex(line, event.byte);
        line += ' ';
        for (const auto byte : event.reply)
            appendHex(line, byte);
        break;
    case WireEvent::Kind::HungUp:
        line += " hup";
        break;
    }
    return line;
}

std::optional<WireEvent> parseWireLine(std::string_view line)
{
    const auto parts = fields(line);
    if (parts.size() < 2)
        return std::nullopt;
    WireEvent event;
    const auto time = timestamp(parts[0]);
    if (!time)
        return std::nullopt;
    event.time = *time;

    if (parts[1] == "hup" && parts.size() == 2) {
        event.kind = WireEvent::Kind::HungUp;
        return event;
    }
    const bool received = parts[1] == "rx" && parts.size() == 3;
    const bool sent = parts[1] == "tx" && parts.size() == 4;
    if (!received && !sent)
        return std::nullopt;
    const auto byte = hexByte(parts[2]);
    if (!byte)
        return std::nullopt;
    event.byte = *byte;
    event.kind = received ? WireEvent::Kind::Received : WireEvent::Kind::Sent;
    if (received)
        return event;

    const auto hex = parts[3];
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto replyByte = hexByte(hex.substr(i, 2));
        if (!replyByte)
            return std::nullopt;
        event.reply.push_back(*replyByte);
    }
    return event;
}

WireLog::WireLog(const std::filesystem::path& file, bool recordInMemory)
    : m_recordInMemory(recordInMemory)
{
    if (file.empty())
        return;
    m_file.reset(posix::retryOnInterrupt([&] {
        return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                      S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    }));
    if (!m_file)
        throw std::system_error(posix::lastError(), "cannot open wire log " + file.string());
}

void WireLog::received(std::uint8_t byte)
{
    record({WireEvent::Kind::Received, {}, byte, {}});
}

void WireLog::sent(std::uint8_t request, std::span<const std::uint8_t> reply)
{
    record({WireEvent::Kind::Sent, {}, request, {reply.begin(), reply.end()}});
}

void WireLog::hungUp()
{
    record({WireEvent::Kind::HungUp, {}, 0, {}});
}

std::vector<WireEvent> WireLog::events() const
{
    const std::lock_guard lock(m_mutex);
    return m_events;
}

bool WireLog::waitFor(const Check& check, std::chrono::milliseconds wait) const
{
    std::unique_lock lock(m_mutex);
    return m_recorded.wait_for(lock, wait, [&] { return check(m_events); });
}

void WireLog::record(WireEvent event)
{
    event.time = duration_cast<microseconds>(steady_clock::now().time_since_epoch());
    const std::lock_guard lock(m_mutex);
    if (m_file) {
        const auto line = formatWireLine(event) + '\n';
        for (std::size_t done = 0; done < line.size();) {
            const auto n = posix::retryOnInterrupt(
                [&] { return ::write(m_file.get(), line.data() + done, line.size() - done); });
            if (n < 0) {
                // Keep serving without the file rather than stop the device.
                const auto error = posix::lastError();
                std::fprintf(stderr, "pexa-sim: writing the wire log failed: %s\n",
                             error.message().c_str());
                m_file.reset();
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (m_recordInMemory) {
        m_events.push_back(std::move(event));
        m_recorded.notify_all();
    }
}

} // namespace pexa::sim
