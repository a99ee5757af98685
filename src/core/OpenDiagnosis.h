// SPDX-License-Identifier: MIT
#pragma once

#include "serial/DeviceHolders.h"

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace pexa {

// Why a device would not open, told from the device's state, each with a
// remedy of its own (Messages says them).
enum class OpenCause
{
    NotInGroup,         // the node's group may open it; the user is not in it
    LoginPredatesGroup, // in the group, but not this login's processes
    GroupHasNoAccess,   // the node's group has no read and write on it
    RefusedOtherwise,   // in the group in this login, and still refused
    BrailleDriver,      // a braille display driver took the USB adapter
    ModemManager,       // the modem manager is probing the port
    NoDriver,           // a USB serial adapter that no driver is bound to
    NothingPlugged,     // a USB serial name, and no USB serial adapter
    Busy,               // another program holds it
    NearPath,           // the path does not exist, one like it does
    Missing,            // the path does not exist
    Unknown,
};

// The stable name scripts read it by ("not_in_group").
const char* openCauseKey(OpenCause cause);

// What the diagnosis found: the cause, and the names its remedy needs.
struct OpenFinding
{
    OpenCause cause = OpenCause::Unknown;
    std::string path; // as asked
    // The node's group, by name (its number when the database has none),
    // and the user's login name, for the group causes.
    std::string group;
    std::string user;
    std::string mode; // the node's mode as ls shows it ("crw-------")
    // The node's kernel name ("ttyUSB0"), for a udev rule.
    std::string kernelName;
    // The USB adapter concerned, vendor and product ("1a86", "7523").
    std::string vendor;
    std::string product;
    // The kernel module for an adapter no driver is bound to; empty when the
    // kernel names none.
    std::string module;
    std::vector<std::string> nearPaths;
    std::vector<DeviceHolder> holders;
    // A missing path that is no Linux device name (the window's default).
    bool notLinuxName = false;

    bool operator==(const OpenFinding&) const = default;
};

// The groups of the user running pexa: in the group database, and those
// this login's processes carry.
struct Membership
{
    uid_t uid = 0;
    std::string user;
    std::vector<gid_t> database; // getgrouplist: the primary group counted
    std::vector<gid_t> process;  // the effective group and getgroups
};

// The real user's membership as the system gives it.
Membership thisLoginMembership();

// Where the diagnosis reads processes and the kernel's module aliases.
struct DiagnosisPlaces
{
    std::string proc = "/proc";
    // Empty: the running kernel's (/lib/modules/RELEASE/modules.alias).
    std::string modulesAlias;
};

// Tells why the open of a path failed from what an unprivileged process may
// read: the node's mode and group, the group database and the process's
// groups, sysfs through udev, the processes in /proc (a bounded look) and
// the kernel's modules.alias. Never waits. Main thread only.
class OpenDiagnosis
{
public:
    using Places = DiagnosisPlaces;
    using MembershipRead = std::function<Membership()>;

    explicit OpenDiagnosis(Places places = {}, MembershipRead membership = thisLoginMembership);

    OpenFinding diagnose(const std::string& path, std::error_code error) const;

private:
    void refused(OpenFinding& finding) const;
    void busy(OpenFinding& finding) const;
    void missing(OpenFinding& finding) const;
    bool running(const std::string& command) const;
    // The module modules.alias names for a USB interface's modalias.
    std::string moduleFor(const std::string& modalias) const;

    Places m_places;
    MembershipRead m_membership;
    // modules.alias's USB patterns and their modules, read once at need.
    mutable std::optional<std::vector<std::pair<std::string, std::string>>> m_usbAliases;
};

} // namespace pexa
