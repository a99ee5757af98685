// SPDX-License-Identifier: MIT
// Device paths that cannot be opened: each attempt reports why, holds no
// handle and leaves no descriptor open.

#include "core/LinkStatus.h"
#include "core/WindowlessRig.h"
#include "support/BadPaths.h"
#include "support/DroppedCapabilities.h"
#include "support/ProcessState.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>

using namespace pexa;
using namespace pexa::test;

namespace {

std::string groupOf(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? owner->gr_name : std::to_string(info.st_gid);
}

class BadPathTest : public ::testing::TestWithParam<BadPath>, protected SessionRig
{
protected:
    PtyPair pty;
    BadPathScene scene{pty.slavePath()};
};

TEST_P(BadPathTest, ReportsTheReasonAndHoldsNothing)
{
    const BadPath& c = GetParam();
    const std::string path = c.make(scene);
    // Root passes every permission check through these.
    const DroppedCapabilities asAnyone{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    if (c.error == EACCES && !asAnyone.active())
        GTEST_SKIP() << "cannot drop the capabilities that override file permissions";

    const QString reason = QString::fromUtf8(std::strerror(c.error));
    // No group may open a node of mode 0, whoever owns it: a rule must
    // change the mode, not a group membership.
    QString cause;
    if (c.error == EACCES)
        cause =
            QStringLiteral("cause: %1 is c---------: its group %2 may not read and write it, "
                           "so no group membership opens it\r"
                           "remedy: a udev rule must change its mode: echo "
                           "'SUBSYSTEM==\"tty\", KERNEL==\"%3\", GROUP=\"%4\", "
                           "MODE=\"0660\"' | sudo tee /etc/udev/rules.d/70-serial-access.rules "
                           "&& sudo udevadm control --reload && sudo udevadm trigger; then be "
                           "in the group %4\r")
                .arg(QString::fromStdString(path), QString::fromStdString(groupOf(path)),
                     QString::fromStdString(std::filesystem::path(path).filename()),
                     QString::fromStdString(groupOf(path) == "root" ? "dialout" : groupOf(path)));

    const auto descriptors = openDescriptorCount();
    EXPECT_FALSE(session.open(path).succeeded());

    // A NUL shows as its escape: no byte the console would take for a
    // control reaches it.
    const QString shown =
        QString::fromStdString(path).replace(QChar(u'\0'), QStringLiteral("\\x00"));
    EXPECT_EQ(console.text, QStringLiteral("attempting to open port\r"
                                           "couldn't open port for device %1\r"
                                           "reason: %2\r%3")
                                .arg(shown, reason, cause));
    EXPECT_EQ(status.last.state(), LinkStatus::State::OpenFailed);
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

// The same, the test's own terminal made unreadable, and a path with a NUL
// byte: the system would take the text before it, here a terminal that opens.
std::vector<BadPath> withUnopenableTerminals()
{
    auto paths = badDevicePaths();
    paths.push_back({"NoPermission",
                     [](const BadPathScene& s) {
                         ::chmod(s.liveTerminal.c_str(), 0);
                         return s.liveTerminal;
                     },
                     EACCES});
    paths.push_back({"NulByte",
                     [](const BadPathScene& s) { return s.liveTerminal + std::string("\0x", 2); },
                     EINVAL});
    return paths;
}

INSTANTIATE_TEST_SUITE_P(Paths, BadPathTest, ::testing::ValuesIn(withUnopenableTerminals()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
