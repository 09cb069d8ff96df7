// Rewrites that make an unpacked image start from a multiboot medium: its mount table and its
// start-up script. The rules work on the lines of the fetched files (conn::ReadTextLines) and
// return the text to put back, a line feed after every line.
#pragma once

#include <string>
#include <vector>

class TForm1;

namespace mb {

// The media entries that take the place of the image's own device lines, each 78 columns.
inline constexpr const char* kMediaMounts[] = {
    "/dev/ide/host0/bus0/target0/lun0/part1  /mnt/hdd  auto defaults            0 0",
    "/dev/scsi/host0/bus0/target0/lun0/disc  /mnt/usb  auto defaults            0 0",
    "/dev/scsi/host0/bus0/target0/lun0/part1 /mnt/usb  auto defaults            0 0",
    "/dev/ide/host1/bus0/target0/lun0/disc   /mnt/cf   auto defaults            0 0",
    "/dev/ide/host1/bus0/target0/lun0/part1  /mnt/cf   auto defaults            0 0",
};

// The mount table without its empty lines and its device lines (those naming /dev/mtdblock,
// /dev/ide or /dev/scsi), the media entries after what is left.
std::string RewriteFstab(const std::vector<std::string>& lines);

// The hard-disk mount script's only line, and where it and its start link go in an image.
inline constexpr const char* kMountHddLine =
    "grep /mnt/hdd /proc/mounts || mount -t ext3 /dev/ide/host0/bus0/target0/lun0/part1 /mnt/hdd";

// Texts of the start-up script rewrite.
inline constexpr const char* kSmartCopyHookMark = "/bin/SC_go";
inline constexpr const char* kSmartCopyStartLine = "[ -f /bin/SC_go ] && /bin/SC_go";
inline constexpr const char* kRemovedLine = ": Line removed by Zantrovelle";
inline constexpr const char* kRemovedNfsLine =
    ": Line removed by Zantrovelle (NFS installed image)";
inline constexpr const char* kNfsMedium = "/mnt/nfs";

struct RcsRules {
    // Put the smart-copy start line before the first line that runs /var/etc/init, unless
    // some line already names /bin/SC_go.
    bool smartCopyHook = false;
    // Neutralise the lines that mount the flash's jffs2 file system or show its boot logo.
    bool flash = true;
    // Neutralise the line that sets up eth0: the image's root comes over the network.
    bool nfs = false;
};

// The start-up script rewritten by the rules; neutralised lines become shell no-ops.
std::string RewriteRcS(const std::vector<std::string>& lines, const RcsRules& rules);

// On the box, with the connection open: fetches {imageFolder}/etc/init.d/rcS, rewrites it by
// the rules and puts it back with mode 755. Throws when it cannot be fetched or put.
void PatchImageRcS(TForm1& f, const std::string& imageFolder, const RcsRules& rules);

} // namespace mb
