// Window-free rules of the media maintenance on the configuration page: the command lines
// that mount and measure a USB stick or a CF card, how their reports read, and whether a
// device is still mounted anywhere before it is erased.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

// The USB stick's devfs prefix; the CF slot's depends on the model (CfDevicePrefix).
inline constexpr const char* kUsbPrefix = "/dev/scsi/host0/bus0/target0/lun0/";
// A device at the CF position larger than this (KiB) is a hard disk, never a CF card.
inline constexpr int64_t kLargestCfKiB = 20000000;

// The stick's three figures (device, available KiB, use percentage of its df line) into
// /tmp/rc, one a line; printf, because the box's echo may not expand "\n".
inline constexpr const char* kUsbFiguresCommand =
    "set -- $(df | grep -i /usb); printf '%s\\n%s\\n%s\\n' \"$1\" \"$4\" \"$5\" > /tmp/rc";

// "mount {prefix}part1 {mp} || mount {prefix}disc {mp}".
std::string MountCommand(const std::string& prefix, const std::string& mountPoint);

// What the first line of the stick's report (its device) says is mounted: "disc", "part1"
// or nothing.
std::string MountKind(const std::string& device);

// The first run of decimal digits in text as a number; nothing without digits or when it
// does not fit.
std::optional<int64_t> LeadingNumber(const std::string& text);

// A device of totalKiB at the CF position is a hard disk.
bool IsHardDiskAtCf(int64_t totalKiB);

// A device of prefix that /proc/mounts lists: prefix + "disc" or prefix + "part" and digits,
// with the mount point it is mounted at.
struct MountedDevice {
    std::string device;
    std::string mountPoint;
};
// The first line of procMounts (the lines of /proc/mounts) that mounts a device of prefix.
std::optional<MountedDevice> FindMountedDevice(const std::vector<std::string>& procMounts,
                                               const std::string& prefix);

} // namespace media
