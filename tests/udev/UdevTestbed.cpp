// SPDX-License-Identifier: MIT
#include "UdevTestbed.h"

#include "support/PtyPair.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace pexa::test {

// Wraps umockdev's C calls in C++ and turns a tty name into the textual device chain of a USB
// adapter. Adding a device goes through addFromString(), which also records the paths in
// m_sysfsPaths, and remove() walks that list backwards to announce what lies beneath a device. The
// pty-backed variant adds a node line to the same text and then works on the master descriptor
// that deviceFd() returns; replugLine() puts a new pty behind that same descriptor number. A
// rejected description or a failed system call is thrown as an exception.
void UdevTestbed::Unref::operator()(UMockdevTestbed* testbed) const
{
    g_object_unref(testbed);
}

// m_testbed is complete before the body runs, so the throw below still releases the testbed
// through Unref.
UdevTestbed::UdevTestbed() : m_testbed(umockdev_testbed_new())
{
    // Asked only once the testbed exists: umockdev remembers the first
    // answer, and after a "no" it stops synthesizing "add" uevents.
    if (umockdev_in_mock_environment() == FALSE)
        throw std::runtime_error("not running under the umockdev preload "
                                 "(LD_PRELOAD=libumockdev-preload.so.0 or umockdev-wrapper)");
}

// Members are destroyed in reverse order of declaration, so the held lines in m_pluggedLines go
// before the testbed reference.
UdevTestbed::~UdevTestbed() = default;

std::string UdevTestbed::addUsbSerial(const std::string& name)
{
    return addUsbSerialAdapter(name, false);
}

std::string UdevTestbed::addPtyUsbSerial(const std::string& name)
{
    std::string sysfsPath = addUsbSerialAdapter(name, true);
    const int line = deviceFd("/dev/" + name);
    // A program the test starts would hold the line up past a replug.
    if (::fcntl(line, F_SETFD, FD_CLOEXEC) != 0)
        throw std::system_error(errno, std::system_category(), "close-on-exec on " + name);
    // Both ends of a pty share one set of line settings, so making the master raw makes the node
    // raw as well. Reading them first keeps the flags that cfmakeraw() does not touch.
    termios raw{};
    if (::tcgetattr(line, &raw) != 0)
        throw std::system_error(errno, std::system_category(), "tcgetattr on " + name);
    ::cfmakeraw(&raw);
    if (::tcsetattr(line, TCSANOW, &raw) != 0)
        throw std::system_error(errno, std::system_category(), "tcsetattr on " + name);
    return sysfsPath;
}

std::string UdevTestbed::addUsbSerialAdapter(const std::string& name, bool ptyNode)
{
    // The layout the kernel gives an FTDI-style adapter on the first root
    // hub; each adapter takes the next hub port.
    const std::string port = std::to_string(++m_usbPorts);
    // Ports count from 1 and minors from 0: the first adapter is 1-1 with 188:0, the second 1-2
    // with 188:1.
    const std::string minor = std::to_string(m_usbPorts - 1);
    const std::string device = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + port;
    const std::string interface = device + "/1-" + port + ":1.0";
    const std::string serialPort = interface + "/" + name;
    const std::string tty = serialPort + "/tty/" + name;

    // Parents come before children in the text. addFromString() records paths in this order, and
    // remove() depends on it to send the deepest first.
    std::string description = "P: " + device + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" +
                              "A: idVendor=0403\nA: idProduct=6001\n\n";
    description += "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n";
    description += "P: " + serialPort + "\nE: SUBSYSTEM=usb-serial\n\n";
    description += "P: " + tty + "\n";
    if (ptyNode)
        description += "N: " + name + "\n";
    description += "E: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + name +
                   "\nE: MAJOR=188\nE: MINOR=" + minor + "\nA: dev=188:" + minor + "\n";
    addFromString(description);
    return "/sys" + tty;
}

void UdevTestbed::replugLine(const std::string& devnode)
{
    const int end = deviceFd(devnode);
    posix::RawPty line = openedRawPty();
    // Closing the old master, the last descriptor of it, hangs its line up.
    if (::dup3(line.master.get(), end, O_CLOEXEC) < 0)
        throw std::system_error(errno, std::system_category(), "new line for " + devnode);
    gchar* root = umockdev_testbed_get_root_dir(m_testbed.get());
    const std::filesystem::path node = std::filesystem::path(root) / devnode.substr(1);
    g_free(root);
    std::filesystem::remove(node);
    std::filesystem::create_symlink(line.slavePath, node);
    m_pluggedLines.push_back(std::move(line.slave));
}

int UdevTestbed::deviceFd(const std::string& devnode) const
{
    const int fd = umockdev_testbed_get_dev_fd(m_testbed.get(), devnode.c_str());
    if (fd < 0)
        throw std::runtime_error("no pty-backed node " + devnode + " in the testbed");
    return fd;
}

void UdevTestbed::addFromString(const std::string& description)
{
    GError* error = nullptr;
    if (umockdev_testbed_add_from_string(m_testbed.get(), description.c_str(), &error) == FALSE) {
        // Copied into a string before g_clear_error() frees the text it comes from.
        const std::string message = error ? error->message : "invalid description";
        g_clear_error(&error);
        throw std::runtime_error("umockdev rejected the devices: " + message);
    }
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) {
        // Reached only once umockdev has accepted the whole text. "P: /devices/x" is recorded as
        // "/sys/devices/x", the form that the add functions return.
        if (line.starts_with("P:"))
            m_sysfsPaths.push_back("/sys" + line.substr(line.find_first_not_of(' ', 2)));
    }
}

std::filesystem::path UdevTestbed::sysDir() const
{
    gchar* dir = umockdev_testbed_get_sys_dir(m_testbed.get());
    std::filesystem::path path = dir;
    // The path holds its own copy by now, so the C string can be freed.
    g_free(dir);
    return path;
}

void UdevTestbed::uevent(const std::string& sysfsPath, const std::string& action)
{
    umockdev_testbed_uevent(m_testbed.get(), sysfsPath.c_str(), action.c_str());
}

void UdevTestbed::setProperty(const std::string& sysfsPath, const std::string& key,
                              const std::string& value)
{
    umockdev_testbed_set_property(m_testbed.get(), sysfsPath.c_str(), key.c_str(), value.c_str());
}

void UdevTestbed::setAttribute(const std::string& sysfsPath, const std::string& name,
                               const std::string& value)
{
    umockdev_testbed_set_attribute(m_testbed.get(), sysfsPath.c_str(), name.c_str(), value.c_str());
}

void UdevTestbed::setAttributeLink(const std::string& sysfsPath, const std::string& name,
                                   const std::string& target)
{
    umockdev_testbed_set_attribute_link(m_testbed.get(), sysfsPath.c_str(), name.c_str(),
                                        target.c_str());
}

void UdevTestbed::remove(const std::string& sysfsPath)
{
    // The trailing slash keeps siblings apart: removing ".../1-1" must not match ".../1-10".
    const auto isBeneath = [prefix = sysfsPath + "/"](const std::string& path) {
        return path.starts_with(prefix);
    };
    // Children were added after their parents.
    std::for_each(m_sysfsPaths.rbegin(), m_sysfsPaths.rend(), [&](const std::string& path) {
        if (isBeneath(path))
            uevent(path, "remove");
    });
    uevent(sysfsPath, "remove");
    // Taken out after the events, so each path still exists while its "remove" is sent.
    umockdev_testbed_remove_device(m_testbed.get(), sysfsPath.c_str());
    // Forgotten here, so that removing a parent later sends no second event for them.
    std::erase_if(m_sysfsPaths,
                  [&](const std::string& path) { return path == sysfsPath || isBeneath(path); });
}

} // namespace pexa::test
