// SPDX-License-Identifier: MIT
// A refused or busy open on a real terminal: the console names the cause
// and its remedy after the system's reason, once while the cause stays, and
// the status keeps the cause's key. Who the user is and what groups the
// database and the login give are the test's; the node and the open are the
// system's.

#include "core/DeviceLink.h"
#include "core/LinkStatus.h"
#include "core/Messages.h"
#include "core/OpenDiagnosis.h"
#include "core/WindowlessRig.h"
#include "support/DroppedCapabilities.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// No user of the test's machine, and a name the shell must have quoted.
constexpr uid_t kUser = 4242;
constexpr const char* kUserName = "ada lovelace";

QString replaced(QString text, const std::vector<std::pair<QString, QString>>& names)
{
    for (const auto& [name, value] : names)
        text.replace(name, value);
    return text;
}

// The console's lines, for a failure message that shows them.
std::vector<std::string> lines(const QString& console)
{
    std::vector<std::string> split;
    for (const QString& line : console.split(QLatin1Char('\r'), Qt::SkipEmptyParts))
        split.push_back(line.toStdString());
    return split;
}

struct Rig
{
    Rig(OpenDiagnosis diagnosis, const std::string& path)
        : link(kQuickReadTimeout, messages, status, otherHolders, std::move(diagnosis))
    {
        link.choose(path);
    }
    Console console;
    Messages messages{console};
    LinkStatus status;
    DeviceLink link;
};

QString failedOpen(const std::string& path, const char* reason)
{
    return QStringLiteral("attempting to open port\rcouldn't open port for device %1\r"
                          "reason: %2\r")
        .arg(QString::fromStdString(path), QString::fromLatin1(reason));
}

struct GroupCase
{
    const char* name;
    mode_t mode;
    bool inDatabase; // the group database lists the user in the node's group
    bool inLogin;    // this login's processes carry it
    const char* key;
    // {path}, {group}, {node} stand for the terminal's path, its group and
    // its kernel name; {serial group} for its group, or dialout for root's:
    // a rule that gives root's group access opens the line to no user.
    const char* cause;
    const char* remedy;
};

const auto kGroupCases = std::to_array<GroupCase>({
    {"NotInGroup", 0060, false, false, "not_in_group",
     "you are not in the group {group}, which may read and write {path}",
     "sudo usermod -aG {group} 'ada lovelace', then log out and back in"},
    {"LoginPredatesGroup", 0060, true, false, "login_predates_group",
     "you were added to the group {group} after this login began: its programs do not have the "
     "group yet",
     "log out and back in (or newgrp {group} for one shell)"},
    {"GroupHasNoAccess", 0000, true, true, "group_has_no_access",
     "{path} is c---------: its group {group} may not read and write it, so no group "
     "membership opens it",
     "a udev rule must change its mode: echo 'SUBSYSTEM==\"tty\", KERNEL==\"{node}\", "
     "GROUP=\"{serial group}\", MODE=\"0660\"' | sudo tee /etc/udev/rules.d/70-serial-access.rules "
     "&& sudo udevadm control --reload && sudo udevadm trigger; then be in the group {serial "
     "group}"},
    {"RefusedOtherwise", 0060, true, true, "refused_otherwise",
     "the open was refused though the mode of {path} and its group {group} let you in: the "
     "group is not the cause",
     "look at the node's ACL (getfacl {path}), a security policy (AppArmor: sudo aa-status; "
     "SELinux: getenforce) or a sandbox (Flatpak, snap) that keeps pexa from the device"},
});

void PrintTo(const GroupCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedOpenTest : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P(RefusedOpenTest, NamesTheCauseAndTheRemedyOnce)
{
    const GroupCase& c = GetParam();
    const PtyPair pty;
    const std::string& path = pty.slavePath();
    struct stat node = {};
    ASSERT_EQ(::stat(path.c_str(), &node), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // Root passes every permission check through these.
    const DroppedCapabilities asAnyone{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    if (::geteuid() == 0 && !asAnyone.active())
        GTEST_SKIP() << "cannot drop the capabilities that override file permissions";

    const auto membership = [&] {
        Membership m{.uid = kUser, .user = kUserName, .database = {100}, .process = {100}};
        if (c.inDatabase)
            m.database.push_back(node.st_gid);
        if (c.inLogin)
            m.process.push_back(node.st_gid);
        return m;
    };
    Rig rig(OpenDiagnosis({}, membership), path);
    EXPECT_FALSE(rig.link.open().succeeded());
    EXPECT_FALSE(rig.link.open().succeeded()) << "tried again, the cause unchanged";

    const group* owner = ::getgrgid(node.st_gid);
    const QString groupName = QString::fromUtf8(owner ? owner->gr_name : "?");
    const std::vector<std::pair<QString, QString>> names{
        {QStringLiteral("{path}"), QString::fromStdString(path)},
        {QStringLiteral("{group}"), groupName},
        {QStringLiteral("{serial group}"),
         groupName == QStringLiteral("root") ? QStringLiteral("dialout") : groupName},
        {QStringLiteral("{node}"), QString::fromStdString(std::filesystem::path(path).filename())}};
    const QString once = failedOpen(path, "Permission denied");
    const QString advice =
        replaced(QStringLiteral("cause: %1\rremedy: %2\r")
                     .arg(QString::fromUtf8(c.cause), QString::fromUtf8(c.remedy)),
                 names);
    EXPECT_EQ(lines(rig.console.text), lines(once + advice + once));
    EXPECT_STREQ(openCauseKey(rig.status.openFinding().cause), c.key);
}

INSTANTIATE_TEST_SUITE_P(Groups, RefusedOpenTest, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that stays refused is tried at every poll tick, 20 a second: the
// cause is looked for again only every so often, not at each try, while the
// same open keeps failing the same way.
TEST(RefusedOpenAgainTest, LooksForTheCauseNowAndThenOnly)
{
    const PtyPair pty;
    const std::string& path = pty.slavePath();
    ASSERT_EQ(::chmod(path.c_str(), 0060), 0);
    const DroppedCapabilities asAnyone{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    if (::geteuid() == 0 && !asAnyone.active())
        GTEST_SKIP() << "cannot drop the capabilities that override file permissions";

    int looks = 0;
    const auto membership = [&looks] {
        ++looks;
        return Membership{.uid = kUser, .user = kUserName, .database = {100}, .process = {100}};
    };
    Rig rig(OpenDiagnosis({}, membership), path);
    constexpr int kTries = 40;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kTries; ++i)
        ASSERT_FALSE(rig.link.open().succeeded());
    const auto took = std::chrono::steady_clock::now() - started;

    // One look, and one more for each 2 s the tries took.
    const auto most = 1 + static_cast<int>(took / std::chrono::seconds(2));
    EXPECT_LE(looks, most) << kTries << " tries in " << std::chrono::duration<double>(took).count()
                           << " s";
    EXPECT_STREQ(openCauseKey(rig.status.openFinding().cause), "not_in_group");
}

// A process that holds a terminal open until it is killed.
class Holder
{
public:
    explicit Holder(const PtyPair& pty)
    {
        std::array<int, 2> ready{};
        if (::pipe(ready.data()) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // The device's end is not a reader of the line: let it go.
            ::close(pty.master());
            ::close(ready[0]);
            const char byte = 1;
            (void)::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        (void)::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    pid_t pid() const { return m_pid; }
    std::string name() const
    {
        std::ifstream comm("/proc/" + std::to_string(m_pid) + "/comm");
        std::string line;
        std::getline(comm, line);
        return line;
    }

private:
    pid_t m_pid = -1;
};

struct BusyCase
{
    const char* name;
    bool anotherHolds; // a process this one may inspect holds the line too
};

void PrintTo(const BusyCase& c, std::ostream* out)
{
    *out << c.name;
}

class BusyOpenTest : public ::testing::TestWithParam<BusyCase>
{
};

// An exclusive line refuses every other open: the cause names who holds it
// where /proc shows one, and how to find out where it does not.
TEST_P(BusyOpenTest, NamesTheHolderOrHowToFindIt)
{
    const PtyPair pty;
    const std::string& path = pty.slavePath();
    const int line = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    ASSERT_EQ(::ioctl(line, TIOCEXCL), 0);
    std::optional<Holder> holder;
    if (GetParam().anotherHolds)
        holder.emplace(pty);
    // Root opens an exclusive line all the same.
    const DroppedCapabilities asAnyone{CAP_SYS_ADMIN};
    if (::geteuid() == 0 && !asAnyone.active())
        GTEST_SKIP() << "cannot drop the capability that opens an exclusive line";

    Rig rig(OpenDiagnosis(), path);
    EXPECT_FALSE(rig.link.open().succeeded());
    ::close(line);

    const QString shownPath = QString::fromStdString(path);
    const QString advice =
        holder ? QStringLiteral("cause: %1 is busy: also open in %2 %3\r"
                                "remedy: quit that program, or let the port go in it\r")
                     .arg(shownPath, QString::number(holder->pid()),
                          QString::fromStdString(holder->name()))
               : QStringLiteral("cause: %1 is busy: a program, perhaps another user's, holds it\r"
                                "remedy: see which with: sudo fuser -v %1\r")
                     .arg(shownPath);
    EXPECT_EQ(lines(rig.console.text), lines(failedOpen(path, "Device or resource busy") + advice));
    EXPECT_STREQ(openCauseKey(rig.status.openFinding().cause), "busy");
}

INSTANTIATE_TEST_SUITE_P(Holders, BusyOpenTest,
                         ::testing::Values(BusyCase{"SeenInProc", true},
                                           BusyCase{"NotSeen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
