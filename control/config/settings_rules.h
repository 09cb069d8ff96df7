// Window-free rules of the settings transfer: which names are received and sent, when a PC
// folder holds channel lists, how the chosen folder is shown, the progress of a receive, and
// how a received copy replaces the earlier one. All name tests are substring tests that
// respect case.
#pragma once

#include <string>
#include <vector>

namespace settings_transfer {

// Box folders of the satellite list and of the Enigma settings.
inline constexpr const char* kSatellitesFolder = "/var/etc/";
inline constexpr const char* kEnigmaFolder = "/var/tuxbox/config/enigma/";
inline constexpr const char* kSatellitesName = "satellites.xml";
// The receive target beside the program.
inline constexpr const char* kLastSettingsFolder = "My Last Settings";

// A name that is one plain file name: not empty, not "." or "..", no "/" or "\", no control
// character. Names from a listing that are not are never fetched or sent.
bool IsPlainFileName(const std::string& name);

// Receive: neither "bak" nor "org", and "bouquet", "config", "registry", "service",
// "playlist" or "timeOffsetMap", or (timers wanted) "timer".
bool ReceiveTakes(const std::string& name, bool timers);
// Send: neither "bak" nor "org", and "bouquet" or "service", or (timers wanted) "timer".
bool SendTakes(const std::string& name, bool timers);
// A PC folder holds channel lists when one of its entries holds "bouquet" or "service".
bool IsSettingsFolder(const std::vector<std::string>& entries);
// Whether names holds name; caseSensitive false compares without regard to ASCII case.
bool HasName(const std::vector<std::string>& names, const std::string& name, bool caseSensitive);
// The listed name that equals name without regard to ASCII case, or "".
std::string ListedName(const std::vector<std::string>& names, const std::string& name);

// The folder as its label shows it: its first 12 characters, "...", and its part from the
// last separator on.
std::string FolderLabel(const std::string& dir, char separator = '/');

// The progress shown after the index-th name (from 0) of the settings folder's listing.
int ReceiveProgress(int index);

// The entries of a PC folder in the order the file system lists them; throws
// std::runtime_error when the folder cannot be listed.
std::vector<std::string> FolderEntries(const std::string& dir);

// Makes staging (a complete new copy) the folder target: the earlier target is removed only
// once staging stands in its place (an earlier copy left aside as target + ".old" by a
// replacement that was cut short counts as the target). Throws std::runtime_error (target as
// it was) on failure.
void ReplaceFolder(const std::string& staging, const std::string& target);

} // namespace settings_transfer
