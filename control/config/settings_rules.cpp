/*
 * Decides which files a settings transfer takes in either direction, checks and compares their
 * names, and handles the folders on the PC. The name rules are pure functions on strings; only
 * FolderEntries and ReplaceFolder touch the disk, and they report failure by throwing
 * std::runtime_error.
 */
#include "config/settings_rules.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace settings_transfer {

namespace {

bool Has(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

// Matches anywhere in the name and is tested first by both Takes functions, so "bouquets.bak" is
// refused although it contains "bouquet".
bool Backup(const std::string& name) {
    return Has(name, "bak") || Has(name, "org");
}

// Changes ASCII letters only, so the bytes of UTF-8 characters stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes must be compared first, because std::equal reads as many characters from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

} // namespace

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // Unsigned, so that bytes above 127 do not turn negative and count as control characters.
    for (unsigned char c : name)
        if (c < 32 || c == 127 || c == '/' || c == '\\')
            return false;
    return true;
}

bool ReceiveTakes(const std::string& name, bool timers) {
    if (Backup(name))
        return false;
    for (const char* part :
         {"bouquet", "config", "registry", "service", "playlist", "timeOffsetMap"})
        if (Has(name, part))
            return true;
    // The switch matters only for names that none of the parts above matched.
    return timers && Has(name, "timer");
}

// Narrower than ReceiveTakes: a name that matches only "config", "registry", "playlist" or
// "timeOffsetMap" is received but not sent back.
bool SendTakes(const std::string& name, bool timers) {
    if (Backup(name))
        return false;
    return Has(name, "bouquet") || Has(name, "service") || (timers && Has(name, "timer"));
}

bool IsSettingsFolder(const std::vector<std::string>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const std::string& e) { return Has(e, "bouquet") || Has(e, "service"); });
}

bool HasName(const std::vector<std::string>& names, const std::string& name, bool caseSensitive) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return caseSensitive ? n == name : SameIgnoringCase(n, name);
    });
}

// Returns the list's own spelling of the first match, or an empty string.
std::string ListedName(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (SameIgnoringCase(n, name))
            return n;
    return {};
}

// With '/' as separator, "/home/user/settings/enigma" becomes "/home/user/s.../enigma".
std::string FolderLabel(const std::string& dir, char separator) {
    const size_t last = dir.rfind(separator);
    return dir.substr(0, 12) + "..." +
           (last == std::string::npos ? std::string() : dir.substr(last));
}

int ReceiveProgress(int index) {
    // Starts at 36 and reaches the cap of 100 at index 32.
    return std::min(100, 36 + 2 * index);
}

std::vector<std::string> FolderEntries(const std::string& dir) {
    std::error_code ec;
    std::vector<std::string> names;
    fs::directory_iterator it(dir, ec);
    if (ec)
        throw std::runtime_error("The folder \"" + dir + "\" cannot be read: " + ec.message());
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            throw std::runtime_error("The folder \"" + dir + "\" cannot be read: " + ec.message());
        names.push_back(it->path().filename().string());
    }
    return names;
}

// Moves target aside, puts staging in its place and then drops the old copy. These are renames, so
// staging must be on the same file system as target.
void ReplaceFolder(const std::string& staging, const std::string& target) {
    std::error_code ec;
    const std::string old = target + ".old";
    // An earlier copy left aside by a replacement that was cut short is the copy to keep.
    if (!fs::exists(fs::symlink_status(target, ec)) && fs::exists(fs::symlink_status(old, ec)))
        fs::rename(old, target, ec);
    fs::remove_all(old, ec);
    const bool hadTarget = fs::exists(fs::symlink_status(target, ec));
    if (hadTarget) {
        fs::rename(target, old, ec);
        if (ec)
            throw std::runtime_error("The folder \"" + target +
                                     "\" cannot be replaced: " + ec.message());
    }
    fs::rename(staging, target, ec);
    if (ec) {
        std::error_code back;
        // Puts the previous folder back; its own error code keeps the original reason in ec for
        // the message.
        if (hadTarget)
            fs::rename(old, target, back);
        throw std::runtime_error("The folder \"" + target +
                                 "\" cannot be replaced: " + ec.message());
    }
    fs::remove_all(old, ec);
}

} // namespace settings_transfer
