// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace pexa::sim {

// The bytes one USB packet of such an adapter carries to the host (64 less
// its two status bytes).
inline constexpr std::size_t kAdapterPacketBytes = 62;

// Bytes of a reply played from a recording, written at a time counted from
// when the device took up the request.
struct TimedBytes
{
    std::chrono::microseconds after{};
    std::vector<std::uint8_t> bytes;
};

// A reply with its timing, and whether (and when) the line hangs up after it.
struct TimedReply
{
    std::vector<TimedBytes> parts;
    std::optional<std::chrono::microseconds> hangUpAfter{};
};

// How the simulated device behaves on the line. Every field can be combined
// with every other; the defaults give a well-behaved device answering at once.
struct SimOptions
{
    // Line rate to keep to, in baud (0: unpaced). At 10 bits per byte, each
    // reply byte is written no sooner than it would have finished arriving on
    // a real line: the request byte takes one byte time from when the device
    // takes it up, then each reply byte one more.
    unsigned paceBaud = 0;
    // Never answers anything.
    bool silent = false;
    // Frames of this many bytes (the first samples of a picture) instead of
    // a full one.
    std::optional<std::size_t> shortFrame{};
    // Bytes sent after each frame (each 0xff).
    std::size_t extra = 0;
    // Gap between reply bytes in microseconds (0: none). With paceBaud set,
    // the longer of the two gaps applies.
    unsigned dribbleMicros = 0;
    // Hands reply bytes over as a USB serial adapter of the FTDI kind does
    // (0: byte by byte, as they come). The bytes the device has sent, at the
    // pace of paceBaud and dribbleMicros (all at once when both are off), wait
    // in the adapter until kAdapterPacketBytes of them wait or this many
    // milliseconds have passed since the first of them came, and then go to
    // the host together in one write.
    unsigned adapterLatencyMillis = 0;
    // Probability with which each reply byte is replaced by a random one. The
    // reply keeps its length; only its content is hit.
    double garbage = 0.0;
    // Hang up after this many requests (frame or register bytes; text does
    // not count), 1 or more. A register request is answered first; a frame
    // request only gets the first half of its frame.
    std::optional<std::size_t> hangupAfter{};
    // Answers every carriage return (the end of a text line) with "OK\r\n".
    bool chatter = false;
    // Drives the random bytes of `garbage`; the same seed and the same
    // requests give the same bytes on the wire.
    std::uint64_t seed = 1;

    // A device played by the caller: when set, it gives the reply to every
    // received byte in place of the model. The model's options (silent,
    // short, extra, garbage, chatter) then do nothing; the line's (pacing,
    // dribble, adapter, hang-up) still apply.
    std::function<std::vector<std::uint8_t>(std::uint8_t)> script = {};
    // A device played from a recording (see RecordedDevice): when set, it
    // gives the reply to every received byte with its timing and hang-up, in
    // place of the model, the script and the line's pacing, dribbling and
    // hang-up.
    std::function<TimedReply(std::uint8_t)> replay = {};

    // Where to append the wire log as well (empty: nowhere).
    std::filesystem::path logFile{};
    // Whether the wire log is also kept in memory. A long run of the
    // executable turns it off so that it does not grow without bound.
    bool recordInMemory = true;
};

} // namespace pexa::sim
