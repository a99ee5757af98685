// SPDX-License-Identifier: MIT
// The session as a front end without a window calls it: an open, Send and
// Get each return what became of them, with the core's null sinks for what
// such a front end does not show.

#include "WindowlessRig.h"
#include "core/DeviceSession.h"
#include "protocol/DeviceProtocol.h"
#include "support/Bytes.h"
#include "support/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

using namespace pexa;
using namespace pexa::test;
using namespace std::chrono_literals;

namespace {

// Each identification register answers a byte of its own; nothing else
// the host writes is answered.
constexpr std::uint8_t kIdentAnswer = 0x30;

constexpr const char* kMissingPath = "/dev/pexa-test-no-such-device";

class SessionWithoutWindow : public ::testing::Test, protected SessionRig
{
protected:
    ScriptedDevice device{[](std::uint8_t request) {
        if (request == protocol::kIdent0 || request == protocol::kIdent1)
            return Bytes{static_cast<std::uint8_t>(kIdentAnswer + request)};
        return Bytes{};
    }};
};

TEST_F(SessionWithoutWindow, AnOpenSaysWhetherItOpenedAndWhyNot)
{
    const posix::SystemResult missing = session.open(kMissingPath);
    ASSERT_FALSE(missing.succeeded());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory) << missing.error().message();

    EXPECT_TRUE(session.open(device.path()).succeeded());
    EXPECT_TRUE(session.open(device.path()).succeeded()) << "the handle held for it";
    EXPECT_EQ(console.text.count(QStringLiteral("attempting to open port")), 2)
        << console.text.toStdString();
    EXPECT_EQ(console.text.count(QStringLiteral("port opened")), 1);
}

TEST_F(SessionWithoutWindow, GetReturnsTheTwoBytesOrWhyItReadNone)
{
    static_cast<void>(session.open(kMissingPath));
    const GetResult none = session.get();
    ASSERT_FALSE(none.opened.succeeded());
    EXPECT_EQ(none.opened.error(), std::errc::no_such_file_or_directory);
    EXPECT_TRUE(device.received().empty());

    session.setDevicePath(device.path());
    const GetResult got = session.get();
    ASSERT_TRUE(got.opened.succeeded()) << got.opened.error().message();
    EXPECT_EQ(device.received(), (Bytes{protocol::kIdent0, protocol::kIdent1}));
    for (const std::uint8_t reg : {protocol::kIdent0, protocol::kIdent1}) {
        const RegisterReading& reading = got.record.registers.at(reg);
        EXPECT_EQ(reading.reg, reg);
        EXPECT_EQ(reading.value, kIdentAnswer + reg) << "register " << int{reg};
        EXPECT_EQ(reading.ending, IoEnding::Complete);
    }
    EXPECT_FALSE(got.record.cutShort);
}

TEST_F(SessionWithoutWindow, SendReturnsWhatTheLineTookOrWhyItSentNothing)
{
    static_cast<void>(session.open(kMissingPath));
    const SendResult none = session.send(QStringLiteral("ati"));
    ASSERT_FALSE(none.opened.succeeded());
    EXPECT_EQ(none.opened.error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(none.taken.written, 0U);

    session.setDevicePath(device.path());
    // A lone surrogate goes out as U+FFFD: three bytes where the text has
    // one unit.
    const SendResult sent = session.send(QStringLiteral("at") + QChar(0xD800));
    ASSERT_TRUE(sent.opened.succeeded()) << sent.opened.error().message();
    const Bytes wire{'a', 't', 0xEF, 0xBF, 0xBD, '\r'};
    EXPECT_EQ(sent.whole, wire.size());
    EXPECT_EQ(sent.taken.written, wire.size());
    EXPECT_EQ(sent.taken.ending, IoEnding::Complete);
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         device.received().size() < wire.size() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(device.received(), wire);
}

} // namespace
