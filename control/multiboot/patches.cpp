/*
 * Builds the new text of an image's mount table and start-up script from lines already read,
 * without touching the box. Both rewrites pass over the lines in order and pick them by plain
 * substring, so a match counts anywhere in a line, even in a comment.
 */
#include "multiboot/patches.h"

namespace mb {

namespace {
bool Has(const std::string& line, const char* what) {
    return line.find(what) != std::string::npos;
}
} // namespace

std::string RewriteFstab(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        if (!line.empty() && !Has(line, "/dev/mtdblock") && !Has(line, "/dev/ide") &&
            !Has(line, "/dev/scsi"))
            out += line + "\n";
    for (const char* mount : kMediaMounts)
        out += std::string(mount) + "\n";
    return out;
}

std::string RewriteRcS(const std::vector<std::string>& lines, const RcsRules& rules) {
    bool hooked = false;
    // The whole script is searched first, because a hook further down must also stop the insertion
    // below.
    for (const std::string& line : lines)
        hooked = hooked || Has(line, kSmartCopyHookMark);
    std::string out;
    for (std::string line : lines) {
        if (rules.smartCopyHook && !hooked && Has(line, "/var/etc/init")) {
            out += std::string(kSmartCopyStartLine) + "\n";
            hooked = true;
        }
        // The line is replaced, not dropped: a no-op keeps the body of a surrounding shell "if"
        // from becoming empty.
        if (rules.flash && Has(line, "mount -t jffs2"))
            line = kRemovedLine;
        if (rules.flash && Has(line, "showlogo"))
            line = kRemovedLine;
        if (rules.nfs && Has(line, "ifconfig") && Has(line, "eth0"))
            line = kRemovedNfsLine;
        out += line + "\n";
    }
    return out;
}

} // namespace mb
