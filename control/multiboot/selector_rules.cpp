/*
 * Decides from plain values when the selector is installed and current, builds its configuration
 * and start-up script texts, and checks the NFS values. Nothing here talks to the box; callers
 * fetch the lines and write the results back.
 */
#include "multiboot/selector_rules.h"

#include "connection/box_command.h"

namespace mb {

namespace {

// Empty text passes, so both callers test for it themselves.
bool AllOf(std::string_view text, std::string_view extra) {
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

} // namespace

// The limit itself does not count: 30000 is not installed, 30001 is.
bool SelectorCountsInstalled(int64_t size) {
    return size > kSelectorInstalledAbove;
}

bool SelectorConfigCurrent(const std::string& firstLine) {
    return firstLine == kSelectorVersion;
}

SelectorConfig FreshSelectorConfig(const std::string& ip) {
    // Position matters: entry 0 is compared as the version, 5 and 6 are the NFS export and server
    // with "no" for off, and 7 is the box address.
    return {kSelectorVersion, "FlashImage", "dummy", "yes", "yes", "no", "no", ip};
}

std::string SelectorConfigText(const SelectorConfig& cfg) {
    return Lines(std::vector<std::string>(cfg.begin(), cfg.end()));
}

std::optional<std::string> HookedStartupScript(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find(kSelectorHook) != std::string::npos)
            return std::nullopt;
    std::vector<std::string> out;
    // A "#!/bin/sh" line must stay first to take effect, so the hook goes second there.
    if (!lines.empty() && lines.front().find("#!/bin/sh") != std::string::npos) {
        out = {lines.front(), kSelectorHook};
    } else {
        out = {kSelectorHook};
        if (!lines.empty())
            out.push_back(lines.front());
    }
    if (lines.size() > 1)
        out.insert(out.end(), lines.begin() + 1, lines.end());
    return Lines(out);
}

std::string UnhookedStartupScript(const std::vector<std::string>& lines) {
    std::vector<std::string> out = lines;
    // The hook's own path contains "ztsel", so this finds it.
    for (std::string& l : out)
        if (l.find("ztsel") != std::string::npos)
            l.clear();
    return Lines(out);
}

bool IsNfsServer(std::string_view text) {
    if (box::IsIPv4(text))
        return true;
    return !text.empty() && text.front() != '-' && AllOf(text, ".-");
}

bool IsNfsExport(std::string_view text) {
    return !text.empty() && text.front() != '-' && AllOf(text, "._/=+-");
}

// Server "nas" and export "img" give the source nas:/img; the slash is added here.
std::string NfsMountLine(const std::string& server, const std::string& exportPath) {
    return "mount -t nfs " + box::ShellQuote(server + ":/" + exportPath) +
           " /mnt/nfs -o rw,nolock,rsize=8192,wsize=8192";
}

} // namespace mb
