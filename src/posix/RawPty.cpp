// SPDX-License-Identifier: MIT
#include "posix/RawPty.h"

#include "posix/SystemCall.h"

#include <array>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace pexa::posix {

namespace {
// Longer than any /dev/pts/N the system hands out.
constexpr std::size_t kSlavePathCapacity = 128;
} // namespace

Result<std::string, std::string> slavePathOf(int master)
{
    using Named = Result<std::string, std::string>;
    std::array<char, kSlavePathCapacity> name{};
    if (::ptsname_r(master, name.data(), name.size()) != 0)
        return Named::failure(lastErrorIn("cannot name the pseudo-terminal's slave"));
    return Named::success(name.data());
}

Result<RawPty, std::string> openRawPty()
{
    using Opened = Result<RawPty, std::string>;
    // What openpty() does, but close-on-exec from the start: a test or the
    // simulator may be starting programs on another thread meanwhile.
    RawPty pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.master || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0)
        return Opened::failure(lastErrorIn("cannot open a pseudo-terminal"));
    auto named = slavePathOf(pty.master.get());
    if (!named.succeeded())
        return Opened::failure(named.error());
    pty.slavePath = std::move(named.value());
    pty.slave.reset(retryOnInterrupt(
        [&] { return ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }));
    if (!pty.slave)
        return Opened::failure(lastErrorIn("cannot open " + pty.slavePath));

    termios raw{};
    if (::tcgetattr(pty.slave.get(), &raw) != 0)
        return Opened::failure(lastErrorIn("cannot read the line settings of " + pty.slavePath));
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::cfsetspeed(&raw, B9600);
    if (::tcsetattr(pty.slave.get(), TCSANOW, &raw) != 0)
        return Opened::failure(lastErrorIn("cannot set the line settings of " + pty.slavePath));
    return Opened::success(std::move(pty));
}

} // namespace pexa::posix
