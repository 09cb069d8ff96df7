// Window-free rules of the boot selector's installation: when it counts as installed and
// current, its configuration file, the start-up hook in the box's start-up script, and the
// checks on the NFS values that the box runs as root at boot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mb {

inline constexpr const char* kSelectorVersion = "1.8";
// The selector counts as installed only above this many bytes.
inline constexpr int64_t kSelectorInstalledAbove = 30000;
// The line of the start-up script that runs the selector and, when it asks for it, the boot
// script it wrote.
inline constexpr const char* kSelectorHook = "/var/tuxbox/plugins/ztsel || /tmp/ztp";
// What the control program says when the selector cannot be put into the box's start-up.
inline constexpr const char* kInstallFailedText = "ERROR while installing menu! Not installed.";

// The eight lines of the selector's configuration, without line ends.
using SelectorConfig = std::array<std::string, 8>;

bool SelectorCountsInstalled(int64_t size);
bool SelectorConfigCurrent(const std::string& firstLine);

// The configuration of a fresh installation (NFS off) for the box address ip.
SelectorConfig FreshSelectorConfig(const std::string& ip);

// The file's bytes: each line followed by one LF, nothing else.
std::string SelectorConfigText(const SelectorConfig& cfg);

// The start-up script with the hook added: after a "#!/bin/sh" first line, else before the
// first line; every line ended by one LF. Nothing when a line holds the hook already.
std::optional<std::string> HookedStartupScript(const std::vector<std::string>& lines);

// The start-up script with every line that mentions the selector emptied (the line count
// stays); every line ended by one LF.
std::string UnhookedStartupScript(const std::vector<std::string>& lines);

// The NFS server: an IPv4 address or a host name of [A-Za-z0-9.-], not beginning with "-".
bool IsNfsServer(std::string_view text);
// The exported folder, without its leading "/": [A-Za-z0-9._/=+-], not beginning with "-".
bool IsNfsExport(std::string_view text);

// The mount line of the export (values checked by the caller; quoted all the same).
std::string NfsMountLine(const std::string& server, const std::string& exportPath);

} // namespace mb
