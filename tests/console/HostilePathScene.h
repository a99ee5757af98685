// SPDX-License-Identifier: MIT
#pragma once

#include "support/HostileNames.h"
#include "support/PtyPair.h"
#include "support/Scratch.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <termios.h>
#include <unistd.h>

namespace pexa::test {

// A cooked terminal that another program holds open, to be reached through
// a link named by a hostile name.
struct HostilePathScene
{
    explicit HostilePathScene(const HostileName& name) : name(name)
    {
        termios cooked = pty.settings();
        cooked.c_iflag |= IXON;
        pty.setSettings(cooked);
        holder.setStandardInputFile(QString::fromStdString(pty.slavePath()));
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        holder.waitForStarted();
    }
    ~HostilePathScene()
    {
        holder.kill();
        holder.waitForFinished();
    }
    HostilePathScene(const HostilePathScene&) = delete;
    HostilePathScene& operator=(const HostilePathScene&) = delete;

    // The path, a link to the terminal once linked() made it.
    std::string path() const { return folder / name.bytes; }
    std::string linked() const
    {
        EXPECT_EQ(::symlink(pty.slavePath().c_str(), path().c_str()), 0);
        return path();
    }
    // The path as pexa shows it.
    std::string shown() const { return folder / name.shown; }

    const HostileName& name;
    PtyPair pty;
    ScratchFolder folder;
    QProcess holder;
};

} // namespace pexa::test
