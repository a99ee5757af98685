// SPDX-License-Identifier: MIT
// pexa-capture run by setpriv as the user nobody, its groups as the case
// makes them, on a node that user may not open: standard error says the
// cause the system's real group database and the process's real groups
// give, the run ends with status 3 and the summary names the cause. Needs
// root to change user; skipped otherwise.

#include "pexa-sim/ChildProcess.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

struct UserCase
{
    const char* name;
    const char* nodeGroup;    // owns the node
    mode_t mode;              // the node's
    const char* processGroup; // the one group the run is given
    const char* key;
    const char* cause;  // {node} stands for the node's path, {name} for its
    const char* remedy; // file name
};

void PrintTo(const UserCase& c, std::ostream* out)
{
    *out << c.name;
}

const auto kUserCases = std::to_array<UserCase>({
    {"NotInGroup", "dialout", 0660, "nogroup", "not_in_group",
     "you are not in the group dialout, which may read and write {node}",
     "sudo usermod -aG dialout nobody, then log out and back in"},
    // nobody's primary group, which the database counts and this run lacks.
    {"LoginPredatesGroup", "nogroup", 0660, "dialout", "login_predates_group",
     "you were added to the group nogroup after this login began: its programs do not have the "
     "group yet",
     "log out and back in (or newgrp nogroup for one shell)"},
    {"GroupHasNoAccess", "root", 0600, "nogroup", "group_has_no_access",
     "{node} is -rw-------: its group root may not read and write it, so no group membership "
     "opens it",
     "a udev rule must change its mode: echo 'SUBSYSTEM==\"tty\", KERNEL==\"{name}\", "
     "GROUP=\"dialout\", MODE=\"0660\"' | sudo tee /etc/udev/rules.d/70-serial-access.rules && "
     "sudo udevadm control --reload && sudo udevadm trigger; then be in the group dialout"},
});

std::string replaced(std::string text, const std::string& name, const std::string& value)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
        text.replace(at, name.size(), value);
    return text;
}

class OpenAsAnotherUserTest : public ::testing::TestWithParam<UserCase>
{
};

TEST_P(OpenAsAnotherUserTest, SaysTheCauseTheSystemGives)
{
    const UserCase& c = GetParam();
    // Each lookup overwrites the entry the last one gave; -1 for none.
    constexpr auto kNone = static_cast<gid_t>(-1);
    const auto gidOf = [](const char* name) {
        const group* entry = ::getgrnam(name);
        return entry ? entry->gr_gid : kNone;
    };
    const passwd* user = ::getpwnam("nobody");
    const uid_t nobody = user ? user->pw_uid : static_cast<uid_t>(-1);
    const gid_t nodeGroup = gidOf(c.nodeGroup);
    const gid_t processGroup = gidOf(c.processGroup);
    if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0 || !user || nodeGroup == kNone ||
        processGroup == kNone)
        GTEST_SKIP() << "needs root, setpriv, the user nobody and the groups of the case";

    const ScratchFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
    const std::string node = folder / "ttyUSB7";
    std::ofstream(node).close();
    ASSERT_EQ(::chown(node.c_str(), 0, nodeGroup), 0);
    ASSERT_EQ(::chmod(node.c_str(), c.mode), 0);

    sim::ChildProcess program(kSetpriv,
                              {"--reuid=" + std::to_string(nobody),
                               "--regid=" + std::to_string(processGroup), "--clear-groups",
                               PEXA_CAPTURE_EXECUTABLE, "-q", "--polls", "1", node},
                              sim::ChildProcess::Errors::Captured);
    const std::string output = program.readAll();
    const std::string errors = program.readAllErrors();
    EXPECT_EQ(program.wait(std::chrono::seconds(20)), 3) << errors;

    const auto named = [&](const char* text) {
        return replaced(replaced(text, "{node}", node), "{name}", "ttyUSB7");
    };
    EXPECT_EQ(errors, "attempting to open port\n"
                      "couldn't open port for device " +
                          node +
                          "\nreason: Permission denied\n"
                          "cause: " +
                          named(c.cause) + "\nremedy: " + named(c.remedy) +
                          "\npexa-capture: check failed: min-polls: 0 polls, at least 1 allowed\n");
    EXPECT_NE(output.find(std::string(R"("device":"not opened","cause":")") + c.key + '"'),
              std::string::npos)
        << output;
}

INSTANTIATE_TEST_SUITE_P(Users, OpenAsAnotherUserTest, ::testing::ValuesIn(kUserCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
