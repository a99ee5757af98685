// SPDX-License-Identifier: MIT
// Device paths that cannot be opened: each attempt reports why, holds no
// handle and leaves no descriptor open.

#include "serial/DroppedCapabilities.h"
#include "support/ProcessState.h"
#include "support/PtyPair.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Where each bad path is made: a scratch folder and a pty of the test's own.
struct Scene
{
    std::string folder;
    PtyPair pty;
};

struct BadPathCase
{
    const char* name;
    std::function<std::string(Scene&)> make;
    int error;
};

void PrintTo(const BadPathCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadPathTest : public ::testing::TestWithParam<BadPathCase>
{
protected:
    void SetUp() override
    {
        char scratch[] = "/tmp/pexa-link-XXXXXX";
        ASSERT_NE(::mkdtemp(scratch), nullptr);
        scene.folder = scratch;
    }
    void TearDown() override { std::filesystem::remove_all(scene.folder); }

    Scene scene;
    TestWindow window;
};

TEST_P(BadPathTest, ReportsTheReasonAndHoldsNothing)
{
    const auto& c = GetParam();
    const std::string path = c.make(scene);
    // Root passes every permission check through these.
    const DroppedCapabilities asAnyone{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    if (c.error == EACCES && !asAnyone.active())
        GTEST_SKIP() << "cannot drop the capabilities that override file permissions";

    QString reason = QString::fromUtf8(std::strerror(c.error));
    if (c.error == EACCES)
        reason += QStringLiteral("; add your user to the group %1, which owns the device, and log "
                                 "in again")
                      .arg(QString::fromStdString(groupOf(path)));

    window.setDevicePath(QString::fromStdString(path));
    const auto descriptors = openDescriptorCount();
    window.click("openButton");

    EXPECT_EQ(window.console(), QStringLiteral("attempting to open port\r"
                                               "couldn't open port for device %1\r"
                                               "reason: %2\r")
                                    .arg(QString::fromStdString(path), reason));
    EXPECT_EQ(window.controller().port(), nullptr);
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

std::string makeFile(Scene& scene)
{
    const std::string path = scene.folder + "/file";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs("not a terminal\n", file);
    std::fclose(file);
    return path;
}

std::string makeFifo(Scene& scene)
{
    const std::string path = scene.folder + "/fifo";
    ::mkfifo(path.c_str(), 0600);
    return path;
}

std::string makeUnreadablePty(Scene& scene)
{
    ::chmod(scene.pty.slavePath().c_str(), 0);
    return scene.pty.slavePath();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BadPathTest,
    ::testing::Values(
        BadPathCase{"Empty", [](Scene&) { return std::string(); }, ENOENT},
        BadPathCase{"Missing", [](Scene& s) { return s.folder + "/missing"; }, ENOENT},
        BadPathCase{"Directory", [](Scene& s) { return s.folder; }, EISDIR},
        BadPathCase{"RegularFile", makeFile, ENOTTY},
        BadPathCase{"DevNull", [](Scene&) { return std::string("/dev/null"); }, ENOTTY},
        BadPathCase{"Fifo", makeFifo, ENOTTY},
        // Neither the placeholders of a message nor non-ASCII text are
        // taken for anything but the path.
        BadPathCase{"PlaceholdersInName", [](Scene& s) { return s.folder + "/tty%1%2"; }, ENOENT},
        BadPathCase{"NonAsciiName", [](Scene& s) { return s.folder + "/Gerät-µ"; }, ENOENT},
        BadPathCase{"PtyWithTrailingBlank", [](Scene& s) { return s.pty.slavePath() + " "; },
                    ENOENT},
        BadPathCase{"LongerThanPathMax",
                    [](Scene& s) { return s.folder + "/" + std::string(PATH_MAX, 'x'); },
                    ENAMETOOLONG},
        BadPathCase{"NoPermission", makeUnreadablePty, EACCES}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
