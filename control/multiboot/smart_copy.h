// Smart copy: what the program leaves in a new image so that, at the image's first start, it
// takes over the running image's settings and the folders the user listed. The rules here
// need no window and no box: the folder list and its file ztasc.ini, the folder check, the
// start-up script SC_go, and the network settings read from the running box.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mb {

// ---- The folder list ----

struct CopyFolder {
    std::string path; // a folder of the running box, as typed
    bool checked = false;
};

inline constexpr const char* kZtascFile = "ztasc.ini";
inline constexpr const char* kZtascTitle = "Zantrovelle Advanced SmartCopy init file";
inline constexpr const char* kZtascVersion = "version=1.0";
inline constexpr size_t kZtascLineLimit = 200; // a longer line is cut

// The list from the lines of ztasc.ini: the first two lines are the title and the version;
// every further line that starts with 1 (checked) or 0 (unchecked) is a folder from its
// third character on. Lines of any other kind, and folders that break FolderPathProblem, are
// left out.
std::vector<CopyFolder> ReadZtasc(const std::vector<std::string>& lines);
// The file's text for the list, CR LF line ends.
std::string WriteZtasc(const std::vector<CopyFolder>& folders);

// The folder the add button puts on the list for a typed text: "/" in front unless it starts
// with one.
std::string TypedFolderPath(const std::string& typed);

// Why a listed folder cannot be copied (a sentence for the user), or "" when it can: it must
// be an absolute path without control characters, not "/" itself, with no "." or ".."
// component. Every such path is quoted in the box's lines, so any other character is fine.
std::string FolderPathProblem(const std::string& path);

// ---- The folder copies ----

// One checked folder: copied with cp -a from source into the image's /bin/SC_/to_c/{slot}
// (slot "" is to_c itself) and copied back at the first start from there to parent.
struct FolderCopy {
    std::string source; // the folder without trailing "/"
    std::string slot;   // "" or a numbered subfolder of to_c, for a leaf already taken
    std::string leaf;   // the folder's last component
    std::string parent; // the source up to and including its last "/"
};

// The copies of the checked folders that pass FolderPathProblem, in list order. A folder
// listed twice is copied once; folders with the same leaf each get their own slot.
std::vector<FolderCopy> PlanFolderCopies(const std::vector<CopyFolder>& folders);

inline constexpr const char* kToCopyFolder = "/bin/SC_/to_c"; // inside the image

// The start-up script /bin/SC_go: on new-layout images (startLink) first the two lines of
// their start link, then a copy-back line per folder, then the start of the settings merge.
std::string SmartCopyScript(bool startLink, const std::vector<FolderCopy>& copies);

// ---- Network settings of the running box ----

struct NetworkSettings {
    bool dhcp = false;
    // Addresses as eight hexadecimal digits, empty when not found.
    std::string ip, gateway, netmask, nameserver;
};

// The settings from the lines of the box's network interfaces file followed by its
// resolv.conf. A line that mentions dhcp ends the reading: the address then comes from
// DHCP. Otherwise the fields after "address", "gateway", "netmask" and "nameserver" give the
// values (they may all stand on one line); a later line overwrites an earlier value. Text
// after a "#" that starts a field is a comment. Throws std::invalid_argument when a value is
// no IPv4 address.
NetworkSettings ParseNetworkSettings(const std::vector<std::string>& lines);

// The Enigma configuration lines that carry the settings into the new image.
std::vector<std::string> NetworkKeyLines(const NetworkSettings& settings);

// "a.b.c.d" (four numbers 0 to 255) as eight lower-case hexadecimal digits. Throws
// std::invalid_argument for anything else.
std::string ConvertToHexAddr(const std::string& dotted);

// ---- The smart-copy block ----

// Who runs the block, which decides its variant.
enum class SmartCopyCaller { CramfsInstall, NfiInstall, Restore };

struct SmartCopyJob {
    std::string imageFolder; // the new image folder, {mp}/ztsel/{name}
    std::string medium;      // its medium's mount point {mp}
    SmartCopyCaller caller = SmartCopyCaller::CramfsInstall;
    // NFI install: the image has usr/bin/enigma.sh (new layout); restore: an OE image.
    bool newLayout = false;
};

} // namespace mb
