// SPDX-License-Identifier: MIT
// Why a USB serial adapter's node will not open, told from sysfs as udev
// shows it, the processes that run and the kernel's module aliases: each
// trap of a new user's machine on a umockdev testbed, with a /proc and a
// modules.alias of the test's, and pexa-capture saying the same.

#include "UdevTestbed.h"
#include "core/Messages.h"
#include "core/OpenDiagnosis.h"
#include "core/WindowlessRig.h"
#include "support/Scratch.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

const std::string kDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-1";
const std::string kInterface = kDevice + "/1-1:1.0";

// What the test makes of the machine: the testbed's devices, and the
// processes and module aliases the diagnosis is shown.
struct Scene
{
    void runs(int pid, const std::string& command) const
    {
        const std::filesystem::path process = folder.path() / "proc" / std::to_string(pid);
        std::filesystem::create_directories(process);
        std::ofstream(process / "comm") << command << '\n';
    }
    // A USB device with one interface; attributes as "name=value" lines.
    void plug(const std::string& vendor, const std::string& product,
              const std::string& interfaceAttributes, const std::string& more = {}) const
    {
        testbed.addFromString(
            "P: " + kDevice +
            "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
            "A: idVendor=" +
            vendor + "\nA: idProduct=" + product + "\n" + more + "\n" + "P: " + kInterface +
            "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n" + interfaceAttributes + "\n");
    }
    void boundTo(const std::string& driver) const
    {
        testbed.setAttributeLink("/sys" + kInterface, "driver",
                                 "../../../../../../bus/usb/drivers/" + driver);
    }

    UdevTestbed& testbed;
    const ScratchFolder& folder;
};

// A CH340 as a braille display driver leaves it: its interface claimed
// through usbfs, no tty beneath.
void ch340ClaimedThroughUsbfs(const Scene& scene, const std::string& more = {})
{
    scene.plug("1a86", "7523",
               "A: bInterfaceClass=ff\nA: bInterfaceSubClass=01\nA: bInterfaceProtocol=02\n", more);
    scene.boundTo("usbfs");
}

// A board whose USB port is a CDC-ACM modem-class port, ttyACM0.
void cdcAcmPort(const Scene& scene, const std::string& ttyProperties = {})
{
    scene.plug("2341", "0043",
               "A: bInterfaceClass=02\nA: bInterfaceSubClass=02\nA: bInterfaceProtocol=01\n");
    scene.boundTo("cdc_acm");
    scene.testbed.addFromString("P: " + kInterface +
                                "/tty/ttyACM0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyACM0\n"
                                "E: MAJOR=166\nE: MINOR=0\nA: dev=166:0\n" +
                                ttyProperties);
}

struct SysfsCase
{
    const char* name;
    std::function<void(const Scene&)> make;
    const char* path;
    int error; // what the open of path failed with
    const char* key;
    const char* cause;
    const char* remedy;
};

void PrintTo(const SysfsCase& c, std::ostream* out)
{
    *out << c.name;
}

const char* const kBrailleRemedy =
    "on Debian and Ubuntu, remove it: sudo apt remove brltty; or keep it from claiming adapters: "
    "sudo systemctl mask brltty-udev.service && sudo ln -s /dev/null "
    "/etc/udev/rules.d/85-brltty.rules; either way braille displays on USB stop working; then "
    "plug the adapter in again";

const auto kSysfsCases = std::to_array<SysfsCase>({
    {"BrailleDriverRuns",
     [](const Scene& s) {
         ch340ClaimedThroughUsbfs(s);
         s.runs(812, "brltty");
     },
     "/dev/ttyUSB0", ENOENT, "braille_driver",
     "the braille display driver brltty took the USB serial adapter 1a86:7523, so it has no "
     "serial port",
     kBrailleRemedy},
    {"BrailleRuleClaimedIt",
     [](const Scene& s) { ch340ClaimedThroughUsbfs(s, "E: BRLTTY_BRAILLE_DRIVER=bm\n"); },
     "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", ENOENT, "braille_driver",
     "the braille display driver brltty took the USB serial adapter 1a86:7523, so it has no "
     "serial port",
     kBrailleRemedy},
    {"ModemManagerProbes",
     [](const Scene& s) {
         cdcAcmPort(s);
         s.runs(640, "ModemManager");
     },
     "/dev/ttyACM0", EBUSY, "modem_manager",
     "ModemManager is probing /dev/ttyACM0 as a modem: it usually lets go within seconds; pexa "
     "tries again at the next open",
     "to keep it off this device for good: echo 'ATTRS{idVendor}==\"2341\", "
     "ATTRS{idProduct}==\"0043\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee "
     "/etc/udev/rules.d/99-pexa-modem-ignore.rules && sudo udevadm control --reload && sudo "
     "udevadm trigger"},
    {"ModemManagerToldToIgnoreIt",
     [](const Scene& s) {
         cdcAcmPort(s, "E: ID_MM_DEVICE_IGNORE=1\n");
         s.runs(640, "ModemManager");
     },
     "/dev/ttyACM0", EBUSY, "busy",
     "/dev/ttyACM0 is busy: a program, perhaps another user's, holds it",
     "see which with: sudo fuser -v /dev/ttyACM0"},
    {"NoDriverBound",
     [](const Scene& s) {
         s.plug("0403", "6015",
                "A: bInterfaceClass=ff\nA: bInterfaceSubClass=ff\nA: bInterfaceProtocol=ff\n"
                "A: modalias=usb:v0403p6015d1000dc00dsc00dp00icFFiscFFipFFin00\n");
         std::ofstream(s.folder.path() / "modules.alias")
             << "# Aliases extracted from modules themselves.\n"
                "alias usb:v0403p6001d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                "alias usb:v0403p6015d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio\n"
                "alias pci:v00008086d*sv*sd*bc0Csc03i30* xhci_pci\n";
     },
     "/dev/ttyUSB0", ENOENT, "no_driver",
     "the USB serial adapter 0403:6015 is plugged in, but no driver is bound to it",
     "sudo modprobe ftdi_sio"},
    {"NearPath", [](const Scene& s) { s.testbed.addPtyUsbSerial("ttyUSB0"); }, "/dev/ttyUSB1",
     ENOENT, "near_path", "/dev/ttyUSB1 does not exist; there is /dev/ttyUSB0",
     "open /dev/ttyUSB0 instead; ls -l /dev/serial/by-id shows each adapter's stable name"},
    {"NearByIdLink",
     [](const Scene& s) {
         // A two-port adapter: a link for each of its interfaces.
         s.testbed.addPtyUsbSerial("ttyUSB0");
         s.testbed.addPtyUsbSerial("ttyUSB1");
         const std::filesystem::path byId = s.testbed.sysDir().parent_path() / "dev/serial/by-id";
         std::filesystem::create_directories(byId);
         for (const char* port : {"0", "1"})
             std::filesystem::create_symlink(
                 std::string("../../ttyUSB") + port,
                 byId / (std::string("usb-FTDI_Dual_RS232_FT5X0-if0") + port + "-port0"));
     },
     "/dev/serial/by-id/usb-FTDI_Dual_RS232_FT5X0-if02-port0", ENOENT, "near_path",
     "/dev/serial/by-id/usb-FTDI_Dual_RS232_FT5X0-if02-port0 does not exist; there is "
     "/dev/serial/by-id/usb-FTDI_Dual_RS232_FT5X0-if00-port0, "
     "/dev/serial/by-id/usb-FTDI_Dual_RS232_FT5X0-if01-port0",
     "open /dev/serial/by-id/usb-FTDI_Dual_RS232_FT5X0-if00-port0 instead; ls -l "
     "/dev/serial/by-id shows each adapter's stable name"},
    {"NothingPlugged", [](const Scene&) {}, "/dev/ttyUSB0", ENOENT, "nothing_plugged",
     "no USB serial adapter is plugged in: nothing is plugged in, or the cable carries power only",
     "plug the adapter in with a cable that carries data; sudo dmesg -w shows what the kernel "
     "makes of it"},
    {"NotALinuxName", [](const Scene&) {}, "/dev/cu.usbserial-A9005aSo", ENOENT, "missing",
     "/dev/cu.usbserial-A9005aSo is not a Linux device name",
     "press List ports and choose one of the devices it lists (such as /dev/ttyUSB0)"},
});

class SysfsCauseTest : public ::testing::TestWithParam<SysfsCase>
{
};

TEST_P(SysfsCauseTest, NamesTheCauseAndTheRemedy)
{
    const SysfsCase& c = GetParam();
    UdevTestbed testbed;
    const ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "proc");
    c.make(Scene{testbed, folder});

    const OpenDiagnosis diagnosis(
        {.proc = folder / "proc", .modulesAlias = folder / "modules.alias"});
    const OpenFinding finding =
        diagnosis.diagnose(c.path, std::error_code(c.error, std::system_category()));
    Console console;
    Messages(console).openCause(finding);
    EXPECT_EQ(console.text.toStdString(),
              std::string("cause: ") + c.cause + "\rremedy: " + c.remedy + "\r");
    EXPECT_STREQ(openCauseKey(finding.cause), c.key);
}

INSTANTIATE_TEST_SUITE_P(Traps, SysfsCauseTest, ::testing::ValuesIn(kSysfsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// pexa-capture asked for an adapter that is not there: the same lines on
// standard error, exit status 3, and the cause's key in the summary and as
// the type of the JUnit report's device failure.
TEST(CaptureOpenCauseTest, SaysTheCauseAndNamesItsKey)
{
    const UdevTestbed testbed;
    const CoreApplication app;
    const ScratchFolder folder;
    const QString junit = QString::fromStdString(folder / "report.xml");
    QProcess capture;
    capture.start(QStringLiteral(PEXA_CAPTURE_EXECUTABLE),
                  {QStringLiteral("--quiet"), QStringLiteral("--polls"), QStringLiteral("1"),
                   QStringLiteral("--junit"), junit, QStringLiteral("/dev/ttyUSB0")});
    ASSERT_TRUE(capture.waitForFinished(30000));
    const std::string said = capture.readAllStandardError().toStdString();
    EXPECT_EQ(capture.exitCode(), 3) << said;
    EXPECT_EQ(said, "attempting to open port\n"
                    "couldn't open port for device /dev/ttyUSB0\n"
                    "reason: No such file or directory\n"
                    "cause: no USB serial adapter is plugged in: nothing is plugged in, or the "
                    "cable carries power only\n"
                    "remedy: plug the adapter in with a cable that carries data; sudo dmesg -w "
                    "shows what the kernel makes of it\n"
                    "pexa-capture: check failed: min-polls: 0 polls, at least 1 allowed\n");
    const QByteArray summary = capture.readAllStandardOutput();
    EXPECT_TRUE(summary.contains(R"("device":"not opened","cause":"nothing_plugged")"))
        << summary.toStdString();
    QFile report(junit);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains(R"(message="the device could not be opened" )"
                                          R"(type="nothing_plugged")"));
}

} // namespace
