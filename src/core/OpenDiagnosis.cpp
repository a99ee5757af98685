// SPDX-License-Identifier: MIT
#include "core/OpenDiagnosis.h"

#include "serial/TtyDetails.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace pexa {

namespace {
// Looks that walk a folder stop after this many entries: /proc of a busy
// machine, or a /dev full of nodes, must not hold the window.
constexpr std::size_t kMostEntries = 4096;
constexpr std::size_t kMostNearPaths = 4;
// modules.alias is about a megabyte; a file far larger is not one.
constexpr std::size_t kLongestAliasFile = std::size_t{16} << 20;

// Adapters whose vendor and product tell their kind where modules.alias
// cannot be read: the ones braille drivers claim, and the most common.
struct KnownAdapter
{
    std::string_view vendor;
    std::string_view product;
    std::string_view module;
};
constexpr std::array kKnownAdapters{
    KnownAdapter{"1a86", "7523", "ch341"},    KnownAdapter{"1a86", "5523", "ch341"},
    KnownAdapter{"0403", "6001", "ftdi_sio"}, KnownAdapter{"10c4", "ea60", "cp210x"},
    KnownAdapter{"067b", "2303", "pl2303"},
};
constexpr std::array<std::string_view, 8> kSerialModules{
    "ch341", "cp210x", "ftdi_sio", "pl2303", "cdc_acm", "usbserial_generic", "option", "qcserial"};
constexpr std::string_view kCdcClass = "02";
constexpr std::string_view kAcmSubClass = "02";

bool isSerialModule(std::string_view module)
{
    return std::ranges::find(kSerialModules, module) != kSerialModules.end();
}

std::string knownModule(const UsbInterface& interface)
{
    for (const KnownAdapter& known : kKnownAdapters) {
        if (interface.vendor == known.vendor && interface.product == known.product)
            return std::string(known.module);
    }
    return {};
}

bool isCdcAcm(const UsbInterface& interface)
{
    return interface.interfaceClass == kCdcClass && interface.interfaceSubClass == kAcmSubClass;
}

std::string fileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A path that names a USB serial adapter's node: its tty or a by-id link.
bool namesUsbSerial(const std::string& path)
{
    const std::string name = fileName(path);
    return name.starts_with("ttyUSB") || name.starts_with("ttyACM") ||
           (path.find("/serial/by-") != std::string::npos && name.starts_with("usb-"));
}

// What names of the same kind share: "ttyUSB" of ttyUSB1, the adapter's part
// of a by-id link (before "-if00-port0").
std::string stemOf(const std::string& name)
{
    if (const std::size_t interface = name.rfind("-if"); interface != std::string::npos)
        return name.substr(0, interface);
    const std::size_t digits = name.find_last_not_of("0123456789");
    return digits == std::string::npos ? std::string() : name.substr(0, digits + 1);
}

struct CloseDirectory
{
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// The existing device nodes beside path whose names share its stem. Only
// device names are numbered as the system pleases: a file elsewhere is
// named by whoever made it.
std::vector<std::string> nearPathsOf(const std::string& path)
{
    if (!path.starts_with("/dev/"))
        return {};
    const std::filesystem::path asked(path);
    const std::string name = asked.filename().string();
    const std::string stem = stemOf(name);
    const std::string folder = asked.parent_path().string();
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(folder.c_str()));
    if (stem.empty() || !directory)
        return {};
    std::vector<std::string> near;
    for (std::size_t looked = 0; looked < kMostEntries; ++looked) {
        const dirent* entry = ::readdir(directory.get());
        if (!entry)
            break;
        const std::string_view other = entry->d_name;
        if (other != name && other.starts_with(stem) && stemOf(std::string(other)) == stem)
            near.push_back((asked.parent_path() / other).string());
    }
    std::ranges::sort(near);
    if (near.size() > kMostNearPaths)
        near.resize(kMostNearPaths);
    return near;
}

std::string groupName(gid_t gid)
{
    const group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

// The mode as ls shows it, for a device node or any other file.
std::string modeText(mode_t mode)
{
    std::string text = S_ISCHR(mode) ? "c" : S_ISBLK(mode) ? "b" : S_ISDIR(mode) ? "d" : "-";
    constexpr std::array<mode_t, 9> kBits{S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                                          S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    constexpr std::string_view kLetters = "rwxrwxrwx";
    for (std::size_t i = 0; i < kBits.size(); ++i)
        text += (mode & kBits[i]) != 0 ? kLetters[i] : '-';
    return text;
}

bool holds(const std::vector<gid_t>& groups, gid_t gid)
{
    return std::ranges::find(groups, gid) != groups.end();
}

std::string runningKernelsAliases()
{
    utsname kernel{};
    if (::uname(&kernel) != 0)
        return {};
    return std::string("/lib/modules/") + kernel.release + "/modules.alias";
}

bool isMissingError(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device ||
           error == std::errc::no_such_device_or_address;
}

// A modem's control interface: CDC ACM with an AT command set (protocols 1
// to 6), which the modem manager probes.
bool isModemPort(const UsbInterface& interface)
{
    constexpr std::array<std::string_view, 6> kAtProtocols{"01", "02", "03", "04", "05", "06"};
    return isCdcAcm(interface) &&
           std::ranges::find(kAtProtocols, interface.interfaceProtocol) != kAtProtocols.end();
}
} // namespace

const char* openCauseKey(OpenCause cause)
{
    switch (cause) {
    case OpenCause::NotInGroup:
        return "not_in_group";
    case OpenCause::LoginPredatesGroup:
        return "login_predates_group";
    case OpenCause::GroupHasNoAccess:
        return "group_has_no_access";
    case OpenCause::RefusedOtherwise:
        return "refused_otherwise";
    case OpenCause::BrailleDriver:
        return "braille_driver";
    case OpenCause::ModemManager:
        return "modem_manager";
    case OpenCause::NoDriver:
        return "no_driver";
    case OpenCause::NothingPlugged:
        return "nothing_plugged";
    case OpenCause::Busy:
        return "busy";
    case OpenCause::NearPath:
        return "near_path";
    case OpenCause::Missing:
        return "missing";
    case OpenCause::Unknown:
        break;
    }
    return "unknown";
}

Membership thisLoginMembership()
{
    Membership membership;
    membership.uid = ::getuid();
    const gid_t effective = ::getegid();
    membership.process.push_back(effective);
    if (const int count = ::getgroups(0, nullptr); count > 0) {
        std::vector<gid_t> supplementary(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, supplementary.data());
        supplementary.resize(static_cast<std::size_t>(std::max(got, 0)));
        membership.process.insert(membership.process.end(), supplementary.begin(),
                                  supplementary.end());
    }
    const passwd* user = ::getpwuid(membership.uid);
    if (!user)
        return membership;
    membership.user = user->pw_name;
    int count = 0;
    ::getgrouplist(user->pw_name, user->pw_gid, nullptr, &count);
    membership.database.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (::getgrouplist(user->pw_name, user->pw_gid, membership.database.data(), &count) < 0)
        count = 0;
    membership.database.resize(static_cast<std::size_t>(std::max(count, 0)));
    return membership;
}

OpenDiagnosis::OpenDiagnosis(Places places, MembershipRead membership)
    : m_places(std::move(places)), m_membership(std::move(membership))
{
    if (m_places.modulesAlias.empty())
        m_places.modulesAlias = runningKernelsAliases();
}

OpenFinding OpenDiagnosis::diagnose(const std::string& path, std::error_code error) const
{
    OpenFinding finding;
    finding.path = path;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        refused(finding);
    else if (error == std::errc::device_or_resource_busy)
        busy(finding);
    else if (isMissingError(error))
        missing(finding);
    return finding;
}

void OpenDiagnosis::refused(OpenFinding& finding) const
{
    struct stat node
    {
    };
    if (::stat(finding.path.c_str(), &node) != 0)
        return;
    const Membership membership = m_membership();
    finding.group = groupName(node.st_gid);
    finding.user = membership.user;
    finding.mode = modeText(node.st_mode);
    std::array<char, PATH_MAX> resolved{};
    finding.kernelName =
        fileName(::realpath(finding.path.c_str(), resolved.data()) ? std::string(resolved.data())
                                                                   : finding.path);
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    constexpr mode_t kOthersReadWrite = S_IROTH | S_IWOTH;
    // Where the owner's or everyone's bits let the user in, no group is why.
    const bool modeLetsIn =
        (node.st_uid == membership.uid && (node.st_mode & kOwnerReadWrite) == kOwnerReadWrite) ||
        (node.st_mode & kOthersReadWrite) == kOthersReadWrite;
    finding.cause = OpenCause::RefusedOtherwise;
    if (modeLetsIn)
        return;
    if ((node.st_mode & kGroupReadWrite) != kGroupReadWrite)
        finding.cause = OpenCause::GroupHasNoAccess;
    else if (!holds(membership.database, node.st_gid))
        finding.cause = OpenCause::NotInGroup;
    else if (!holds(membership.process, node.st_gid))
        finding.cause = OpenCause::LoginPredatesGroup;
}

void OpenDiagnosis::busy(OpenFinding& finding) const
{
    std::array<char, PATH_MAX> resolved{};
    const std::string node =
        ::realpath(finding.path.c_str(), resolved.data()) ? resolved.data() : finding.path;
    finding.kernelName = fileName(node);
    const auto interface = usbInterfaceOfTty(node);
    if (finding.kernelName.starts_with("ttyACM") && interface && isModemPort(*interface) &&
        !interface->modemManagerIgnores && running("ModemManager")) {
        finding.cause = OpenCause::ModemManager;
        finding.vendor = interface->vendor;
        finding.product = interface->product;
        return;
    }
    finding.cause = OpenCause::Busy;
    finding.holders = holdersOfNode(node, m_places.proc);
}

void OpenDiagnosis::missing(OpenFinding& finding) const
{
    finding.cause = OpenCause::Missing;
    finding.nearPaths = nearPathsOf(finding.path);
    if (!finding.nearPaths.empty()) {
        finding.cause = OpenCause::NearPath;
        return;
    }
    const std::string name = fileName(finding.path);
    if (!namesUsbSerial(finding.path)) {
        finding.notLinuxName = name.starts_with("cu.") || name.starts_with("tty.");
        return;
    }
    bool anySerial = false;
    std::optional<UsbInterface> unbound;
    for (const UsbInterface& interface : usbInterfaces()) {
        const bool claimable = interface.driver.empty() || interface.driver == "usbfs";
        std::string module;
        if (claimable && interface.ttys.empty()) {
            module = moduleFor(interface.modalias);
            if (module.empty())
                module = knownModule(interface);
        }
        const bool serial = !interface.ttys.empty() || isSerialModule(interface.driver) ||
                            isSerialModule(module) || isCdcAcm(interface);
        anySerial = anySerial || serial;
        if (!serial || !claimable || !interface.ttys.empty())
            continue;
        finding.vendor = interface.vendor;
        finding.product = interface.product;
        finding.module = module;
        if (interface.brailleMarked || running("brltty")) {
            finding.cause = OpenCause::BrailleDriver;
            return;
        }
        unbound = interface;
    }
    if (unbound)
        finding.cause = OpenCause::NoDriver;
    else if (!anySerial)
        finding.cause = OpenCause::NothingPlugged;
}

bool OpenDiagnosis::running(const std::string& command) const
{
    return std::ranges::any_of(
        processesIn(m_places.proc, kMostEntries),
        [&](const DeviceHolder& process) { return process.name == command; });
}

std::string OpenDiagnosis::moduleFor(const std::string& modalias) const
{
    if (!m_usbAliases) {
        m_usbAliases.emplace();
        std::ifstream file(m_places.modulesAlias);
        std::size_t read = 0;
        for (std::string line; read < kLongestAliasFile && std::getline(file, line);) {
            read += line.size() + 1;
            // "alias usb:v0403p6015d*dc*dsc*dp*ic*isc*ip*in* ftdi_sio"
            constexpr std::string_view kAlias = "alias ";
            const std::size_t space = line.rfind(' ');
            if (line.starts_with("alias usb:") && space > kAlias.size())
                m_usbAliases->emplace_back(line.substr(kAlias.size(), space - kAlias.size()),
                                           line.substr(space + 1));
        }
    }
    if (modalias.empty())
        return {};
    for (const auto& [pattern, module] : *m_usbAliases) {
        if (::fnmatch(pattern.c_str(), modalias.c_str(), 0) == 0)
            return module;
    }
    return {};
}

} // namespace pexa
