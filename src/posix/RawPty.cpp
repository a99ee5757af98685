// SPDX-License-Identifier: MIT
#include "posix/RawPty.h"

#include "posix/SystemCall.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace pexa::posix {

namespace {
// Longer than any /dev/pts/N the system hands out.
constexpr std::size_t kSlavePathCapacity = 128;

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(lastError(), what);
}
} // namespace

std::string slavePathOf(int master)
{
    std::array<char, kSlavePathCapacity> name{};
    if (::ptsname_r(master, name.data(), name.size()) != 0)
        fail("cannot name the pseudo-terminal's slave");
    return name.data();
}

RawPty openRawPty()
{
    // What openpty() does, but close-on-exec from the start: a test or the
    // simulator may be starting programs on another thread meanwhile.
    RawPty pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.master || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0)
        fail("cannot open a pseudo-terminal");
    pty.slavePath = slavePathOf(pty.master.get());
    pty.slave.reset(retryOnInterrupt(
        [&] { return ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }));
    if (!pty.slave)
        fail("cannot open " + pty.slavePath);

    termios raw{};
    if (::tcgetattr(pty.slave.get(), &raw) != 0)
        fail("cannot read the line settings of " + pty.slavePath);
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::cfsetspeed(&raw, B9600);
    if (::tcsetattr(pty.slave.get(), TCSANOW, &raw) != 0)
        fail("cannot set the line settings of " + pty.slavePath);
    return pty;
}

} // namespace pexa::posix
