/*
 * Turns the user's folder list, the copy plan and the running box's network settings into the
 * texts a new image needs, all from values passed in. ReadZtasc and PlanFolderCopies both filter
 * through FolderPathProblem, and SmartCopyScript relies on the slots that the plan assigned. The
 * network half goes from interface lines through ParseNetworkSettings, which converts each address
 * to hexadecimal, to NetworkKeyLines.
 */
#include "multiboot/smart_copy.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "connection/box_command.h"

namespace mb {

namespace {

std::string StripTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// Splits at runs of blanks and tabs and never returns an empty field, which lets
// ParseNetworkSettings look at f[0] unchecked.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

} // namespace

// ---- The folder list ----

std::vector<CopyFolder> ReadZtasc(const std::vector<std::string>& lines) {
    std::vector<CopyFolder> folders;
    // The title and version lines are skipped without being compared. Lines must come without
    // their line ends: a CR left over is a control character, and the folder would be dropped.
    for (size_t n = 2; n < lines.size(); ++n) {
        const std::string line = lines[n].substr(0, kZtascLineLimit);
        if (line.empty() || (line[0] != '0' && line[0] != '1'))
            continue;
        CopyFolder f;
        f.checked = line[0] == '1';
        // "1 /var/keys" gives a checked /var/keys. A lone "1" gives an empty path, which the check
        // below refuses.
        f.path = line.size() > 2 ? line.substr(2) : std::string();
        if (FolderPathProblem(f.path).empty())
            folders.push_back(std::move(f));
    }
    return folders;
}

std::string WriteZtasc(const std::vector<CopyFolder>& folders) {
    std::string out = std::string(kZtascTitle) + "\r\n" + kZtascVersion + "\r\n";
    for (const CopyFolder& f : folders)
        out += (f.checked ? "1 " : "0 ") + f.path + "\r\n";
    return out;
}

std::string TypedFolderPath(const std::string& typed) {
    return typed.empty() || typed[0] != '/' ? "/" + typed : typed;
}

std::string FolderPathProblem(const std::string& path) {
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and be
    // refused as control characters.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f)
            return "it holds a line break or another control character.";
    if (path.empty() || path[0] != '/')
        return "it is not a full path of the box (it must start with \"/\").";
    // Stripping first also catches "//" and longer runs of slashes.
    if (StripTrailingSlashes(path).empty())
        return "it is the box's whole file system.";
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        // Only whole components count, so "/a/..b" passes, and so do the empty ones that double
        // slashes leave.
        if (part == "." || part == "..")
            return "it holds a \".\" or \"..\" component.";
        start = end + 1;
    }
    return "";
}

// ---- The folder copies ----

std::vector<FolderCopy> PlanFolderCopies(const std::vector<CopyFolder>& folders) {
    std::vector<FolderCopy> copies;
    std::set<std::string> sources; // folders copied already
    std::set<std::string> taken;   // names used directly inside to_c
    for (const CopyFolder& f : folders) {
        if (!f.checked || !FolderPathProblem(f.path).empty())
            continue;
        FolderCopy c;
        // "/var/keys/" becomes source /var/keys, leaf keys and parent /var/. The check above
        // guarantees a leading slash, so rfind always finds one.
        c.source = StripTrailingSlashes(f.path);
        if (!sources.insert(c.source).second)
            continue;
        const size_t slash = c.source.rfind('/');
        c.leaf = c.source.substr(slash + 1);
        c.parent = c.source.substr(0, slash + 1);
        // Leaves and slot numbers share one set because both are names directly inside to_c. With
        // /var/a, /etc/a and /mnt/a the slots are "", "2" and "3"; had a folder named 2 been
        // copied before them, they would be "", "3" and "4".
        if (!taken.insert(c.leaf).second) {
            int n = 2;
            while (taken.count(std::to_string(n)))
                ++n;
            c.slot = std::to_string(n);
            taken.insert(c.slot);
        }
        copies.push_back(std::move(c));
    }
    return copies;
}

std::string SmartCopyScript(bool startLink, const std::vector<FolderCopy>& copies) {
    std::string out;
    if (startLink)
        out += "[ -e /etc/enigma ] || cp -R /usr/share/enigma/default /etc/enigma\n"
               "rm -f /etc/rcS.d/SZZsmartcopy\n";
    for (const FolderCopy& c : copies) {
        const std::string from =
            std::string(kToCopyFolder) + "/" + (c.slot.empty() ? "" : c.slot + "/") + c.leaf;
        // The target is the parent, not the folder: cp -a onto an existing /var/keys would create
        // /var/keys/keys.
        out += "cp -a " + box::ShellQuote(from) + " " + box::ShellQuote(c.parent) + "\n";
    }
    out += "[ -f /bin/SC_sss ] && /bin/SC_sss\n";
    return out;
}

// ---- Network settings ----

NetworkSettings ParseNetworkSettings(const std::vector<std::string>& lines) {
    NetworkSettings s;
    struct Word {
        const char* word;
        std::string NetworkSettings::*value;
    };
    const Word words[] = {{"address", &NetworkSettings::ip},
                          {"gateway", &NetworkSettings::gateway},
                          {"netmask", &NetworkSettings::netmask},
                          {"nameserver", &NetworkSettings::nameserver}};
    for (const std::string& line : lines) {
        std::vector<std::string> fields = Fields(line);
        // A "#" inside a field does not start a comment. Without one, the search returns the end
        // and nothing is erased.
        const auto comment = std::find_if(fields.begin(), fields.end(),
                                          [](const std::string& f) { return f[0] == '#'; });
        fields.erase(comment, fields.end());
        for (const std::string& f : fields)
            if (f.find("dhcp") != std::string::npos) {
                // A fresh object is returned so that addresses read from earlier lines do not
                // survive beside DHCP.
                NetworkSettings dhcp;
                dhcp.dhcp = true;
                return dhcp;
            }
        for (const Word& w : words) {
            // The whole field must match, and only the word's first occurrence in a line is used.
            const auto at = std::find(fields.begin(), fields.end(), w.word);
            if (at == fields.end())
                continue;
            if (at + 1 == fields.end())
                throw std::invalid_argument(std::string("No address after \"") + w.word + "\".");
            s.*w.value = ConvertToHexAddr(*(at + 1));
        }
    }
    return s;
}

std::vector<std::string> NetworkKeyLines(const NetworkSettings& s) {
    std::vector<std::string> lines;
    if (s.dhcp) {
        lines.push_back("i:/elitedvb/network/usedhcp=00000001");
    } else {
        // An address that was not found is still written, with nothing after the "=".
        lines.push_back("u:/elitedvb/network/ip=" + s.ip);
        lines.push_back("u:/elitedvb/network/gateway=" + s.gateway);
        lines.push_back("u:/elitedvb/network/dns=" + s.nameserver);
        lines.push_back("u:/elitedvb/network/netmask=" + s.netmask);
        lines.push_back("i:/elitedvb/network/usedhcp=00000000");
    }
    lines.push_back("i:/elitedvb/network/dosetup=00000001");
    return lines;
}

std::string ConvertToHexAddr(const std::string& dotted) {
    const auto refuse = [&dotted] {
        return std::invalid_argument("\"" + dotted + "\" is not an IPv4 address.");
    };
    std::string out;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= dotted.size() || dotted[i] != '.')
                throw refuse();
            ++i;
        }
        const size_t start = i;
        int value = 0;
        // Stopping after three digits keeps value at 999 or less; a fourth digit then fails the
        // test for the dot or for the end of the text.
        while (i < dotted.size() && dotted[i] >= '0' && dotted[i] <= '9' && i - start < 3)
            value = value * 10 + (dotted[i++] - '0');
        if (i == start || value > 255)
            throw refuse();
        // Two digits and the terminating zero; the range test above keeps the value from needing
        // more.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", value);
        out += hex;
    }
    // Refuses anything left after the fourth part, such as a blank or a fifth number.
    if (i != dotted.size())
        throw refuse();
    return out;
}

} // namespace mb
