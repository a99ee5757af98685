// SPDX-License-Identifier: MIT
#include "serial/LineSettings.h"

#include <algorithm>
#include <array>

namespace pexa {

std::vector<std::string> nonRawSettings(const termios& settings)
{
    struct Flag
    {
        tcflag_t termios::*field;
        tcflag_t mask;
        const char* name;
    };
    static constexpr std::array kFlags{
        Flag{&termios::c_lflag, ICANON, "ICANON"}, Flag{&termios::c_lflag, ECHO, "ECHO"},
        Flag{&termios::c_lflag, ISIG, "ISIG"},     Flag{&termios::c_iflag, ICRNL, "ICRNL"},
        Flag{&termios::c_iflag, INLCR, "INLCR"},   Flag{&termios::c_iflag, IGNCR, "IGNCR"},
        Flag{&termios::c_iflag, ISTRIP, "ISTRIP"}, Flag{&termios::c_iflag, IXON, "IXON"},
        Flag{&termios::c_iflag, IXOFF, "IXOFF"},   Flag{&termios::c_iflag, PARMRK, "PARMRK"},
        Flag{&termios::c_oflag, OPOST, "OPOST"},
    };
    std::vector<std::string> found;
    for (const auto& flag : kFlags) {
        if ((settings.*flag.field & flag.mask) != 0)
            found.emplace_back(flag.name);
    }
    // Linux's extended input processing acts only on line editing's
    // characters (word erase, literal next) and on IUCLC's lower-casing:
    // with neither on it alters no byte, and `stty raw`, which leaves it
    // set, need not clear it.
    const bool extended = (settings.c_lflag & IEXTEN) != 0;
    if (extended && (settings.c_lflag & ICANON) != 0)
        found.emplace_back("IEXTEN");
    if (extended && (settings.c_iflag & IUCLC) != 0)
        found.emplace_back("IUCLC");
    // Without a time, a read wakes only once VMIN bytes have come, so every
    // one-byte reply would time out.
    if ((settings.c_lflag & ICANON) == 0 && settings.c_cc[VMIN] > 1 && settings.c_cc[VTIME] == 0)
        found.push_back("VMIN=" + std::to_string(settings.c_cc[VMIN]));
    return found;
}

// Works on a copy, so settings stays as it was and nothing reaches the line until a caller applies
// the result.
termios rawSettings(const termios& settings)
{
    termios raw = settings;
    raw.c_iflag = 0;
    // The other output flags may stay set: without OPOST they change no byte.
    raw.c_oflag &= ~tcflag_t{OPOST};
    raw.c_lflag &= ~tcflag_t{ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHONL | XCASE};
    // Only character size and parity change here; speed, stop bits and CRTSCTS carry over from
    // settings.
    raw.c_cflag = (raw.c_cflag & ~tcflag_t{CSIZE | PARENB}) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

namespace {
struct Speed
{
    unsigned baud;
    speed_t constant;
};
// Searched in both directions, so each rate and each constant may stand here only once.
constexpr std::array<Speed, 19> kSpeeds{{
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
}};

struct CharacterSize
{
    tcflag_t flag;
    unsigned dataBits;
};
constexpr std::array<CharacterSize, 4> kCharacterSizes{{{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}}};
constexpr unsigned kStartBits = 1;
} // namespace

// B0 marks a rate the table lacks, such as 12345. To termios B0 means hang up, so test for it
// before setting a speed.
speed_t speedConstant(unsigned baud)
{
    const auto* found = std::ranges::find(kSpeeds, baud, &Speed::baud);
    return found == kSpeeds.end() ? B0 : found->constant;
}

// Gives 0 for B0 and for any constant not in the table, so check before dividing by it.
unsigned baudRate(speed_t constant)
{
    const auto* found = std::ranges::find(kSpeeds, constant, &Speed::constant);
    return found == kSpeeds.end() ? 0 : found->baud;
}

// Bits one character takes on the wire: 8 data bits, no parity and one stop bit give 1 + 8 + 0 + 1
// = 10; 7 with parity and two stop bits give 11.
unsigned bitsPerCharacter(const termios& settings)
{
    const auto* size =
        std::ranges::find(kCharacterSizes, settings.c_cflag & CSIZE, &CharacterSize::flag);
    const unsigned data =
        size == kCharacterSizes.end() ? kCharacterSizes.back().dataBits : size->dataBits;
    const unsigned parity = (settings.c_cflag & PARENB) != 0 ? 1 : 0;
    const unsigned stop = (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return kStartBits + data + parity + stop;
}

} // namespace pexa
