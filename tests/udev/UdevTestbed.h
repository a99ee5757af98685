// SPDX-License-Identifier: MIT
#pragma once

#include "posix/UniqueFd.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// umockdev's own tag, declared here so that users of the testbed need not see
// the library's headers.
using UMockdevTestbed = struct _UMockdevTestbed; // NOLINT(bugprone-reserved-identifier)

namespace pexa::test {

// A umockdev testbed: while it lives, libudev, /sys and the /dev nodes it
// creates show this process only the devices added here.
//
// The process must run under the umockdev preload
// (LD_PRELOAD=libumockdev-preload.so.0); the constructor throws otherwise,
// so that no test reaches the machine's real devices. Keep one testbed at a
// time and create it before the code under test first calls libudev. After
// it is gone libudev sees the real machine again.
//
// Every device added synthesizes an "add" uevent.
class UdevTestbed
{
public:
    UdevTestbed();
    ~UdevTestbed();
    UdevTestbed(const UdevTestbed&) = delete;
    UdevTestbed& operator=(const UdevTestbed&) = delete;

    // A USB serial adapter: USB device, its interface, the usb-serial port
    // and the tty `name` ("ttyUSB0") with the node /dev/<name>, which is
    // listed in udev but does not exist. Returns the tty's sysfs path.
    std::string addUsbSerial(const std::string& name);

    // The same adapter with /dev/<name> backed by a pseudo-terminal: a
    // plain open() of the node in this process reaches the pty, and
    // deviceFd("/dev/<name>") is its other end. The line starts raw with
    // echo off, as a correctly set-up device line would be found. Returns
    // the tty's sysfs path.
    //
    // Under the preload, tcgetattr(), tcsetattr(), tcflush() and tcdrain()
    // work on the opened node but ioctl() and isatty() fail on it (a
    // SerialInfoDriver answers the serial-info ioctls), and
    // realpath() of the node writes past its buffer. The test's end reads a
    // hang-up while no descriptor of the node is open; removing the device
    // does not hang up the node.
    std::string addPtyUsbSerial(const std::string& name);

    // The line of a pty-backed node ("/dev/ttyUSB0") hangs up, as when its
    // adapter is pulled out, and the node leads to a new line from now on,
    // as when it is plugged back in: raw, with echo off, its other end at the
    // same deviceFd(). The testbed holds the new node open, so that its other
    // end reads no hang-up before a host opens it. Nothing may wait on
    // deviceFd() meanwhile (stop a simulator serving it first): a wait in
    // progress keeps the old line up.
    void replugLine(const std::string& devnode);

    // The test's end of a pty-backed node ("/dev/ttyUSB0"). Owned by the
    // testbed: do not close it. Throws for a node that has none.
    int deviceFd(const std::string& devnode) const;

    // Devices in umockdev's text format: paragraphs of "P: /devices/...",
    // "E: KEY=value" (property), "A: name=value" (attribute) and "N: name"
    // (a pty-backed node) lines.
    void addFromString(const std::string& description);

    void uevent(const std::string& sysfsPath, const std::string& action);

    // A udev property ("E:") or a sysfs attribute ("A:") of a device added
    // here, set or changed without a uevent.
    void setProperty(const std::string& sysfsPath, const std::string& key,
                     const std::string& value);
    void setAttribute(const std::string& sysfsPath, const std::string& name,
                      const std::string& value);
    // A sysfs attribute that is a link ("driver"), to target, relative to
    // the device's folder as the kernel makes it.
    void setAttributeLink(const std::string& sysfsPath, const std::string& name,
                          const std::string& target);

    // Unplugs a device: a "remove" uevent for everything added beneath it,
    // deepest first, and for the device itself, as the kernel sends them;
    // then takes them out of sysfs and /dev.
    void remove(const std::string& sysfsPath);

    // Where the testbed's /sys lies on disk, to edit what umockdev cannot.
    std::filesystem::path sysDir() const;

    UMockdevTestbed* get() const { return m_testbed.get(); }

private:
    std::string addUsbSerialAdapter(const std::string& name, bool ptyNode);

    struct Unref
    {
        void operator()(UMockdevTestbed* testbed) const;
    };

    std::unique_ptr<UMockdevTestbed, Unref> m_testbed;
    std::vector<std::string> m_sysfsPaths;       // in the order added
    std::vector<posix::UniqueFd> m_pluggedLines; // the nodes of replugged lines, held open
    int m_usbPorts = 0;
};

} // namespace pexa::test
