// The settings file zantrovelle.ini: positional lines with CR LF ends under a version guard.
#pragma once

#include <string>
#include <vector>

namespace settings_file {

inline constexpr const char* kFileName = "zantrovelle.ini";
inline constexpr const char* kDefaultLogin = "root";
inline constexpr const char* kDefaultPassword = "quilvent"; // the box's factory password
inline constexpr const char* kDefaultIp = "192.168.1.24";

// The values of one settings file, as text (UTF-8). The password is the line as stored
// (protected form); protection is the caller's.
struct IniData {
    std::string version;                                                             // line 4
    int language = 0;                                                                // line 5
    std::string login;                                                               // line 6
    std::string passwordLine;                                                        // line 7
    std::string ip;                                                                  // line 8
    std::string settingsUserDir, imageDialogDir, backupDialogDir, settingsDialogDir; // 9-12
    std::string customFolder1, customFolder2;                                        // 13-14
    std::vector<std::string> recentOldestFirst; // lines 16 to 15+N
};

// Lines of the file content; LF ends a line and a CR before it is dropped.
std::vector<std::string> SplitLines(const std::string& content);

// Reads the content. Returns false when line 4 is not exactly version: then only
// data.version is set. Reading past the end gives empty lines; a line 5 or 15 that is not a
// decimal number counts as 0.
bool Parse(const std::string& content, const std::string& version, IniData& data);

// The complete file content, every line ended by CR LF. A value holding a line break is
// written as an empty line so that the lines after it keep their places; such recent entries
// are left out.
std::string Format(const IniData& data);

// A decimal number with optional surrounding blanks, or fallback.
int ToIntOr(const std::string& text, int fallback);

// Writes content to path atomically with mode 0600: a new file in the same folder, flushed to
// disk, then renamed over the old one. Throws std::runtime_error with the reason on failure;
// the old file then stays as it was.
void WriteFileAtomic(const std::string& path, const std::string& content);

// The temporary file of a save is named path + kTemporaryInfix + six letters or digits.
inline constexpr const char* kTemporaryInfix = ".tmp-";

// Removes what saves of path killed midway left beside it: files of the temporary names of
// WriteFileAtomic, the user's own, unchanged for olderThanSeconds (so that a save running now
// in another copy of the program keeps its file).
void RemoveStaleTemporaries(const std::string& path, int olderThanSeconds = 60);

} // namespace settings_file
