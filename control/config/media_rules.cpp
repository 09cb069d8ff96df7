/*
 * Builds the mount command and reads what the box reports back, working on plain strings without
 * touching the box. Before a format erases a medium, FindMountedDevice searches the mount list for
 * any of its device names. Unusable input gives an empty result instead of an exception, so
 * callers must check for one.
 */
#include "config/media_rules.h"

#include <sstream>

namespace media {

// The names are appended directly, so prefix must end in a slash. The whole disc is tried only
// when the first partition fails to mount.
std::string MountCommand(const std::string& prefix, const std::string& mountPoint) {
    return "mount " + prefix + "part1 " + mountPoint + " || mount " + prefix + "disc " + mountPoint;
}

std::string MountKind(const std::string& device) {
    if (device.find("disc") != std::string::npos)
        return "disc";
    if (device.find("part1") != std::string::npos)
        return "part1";
    return {};
}

std::optional<int64_t> LeadingNumber(const std::string& text) {
    size_t i = text.find_first_of("0123456789");
    if (i == std::string::npos)
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tests before multiplying, so value never overflows: 922337203685477580 followed by 7 is
        // just INT64_MAX and passes, followed by 8 it is refused.
        if (value > (INT64_MAX - (text[i] - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsHardDiskAtCf(int64_t totalKiB) {
    return totalKiB > kLargestCfKiB;
}

namespace {

bool IsDeviceOf(const std::string& device, const std::string& prefix) {
    if (prefix.empty() || device.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string rest = device.substr(prefix.size());
    if (rest == "disc")
        return true;
    // A bare "part" is refused, "part1" and "part12" pass, "part1x" does not.
    if (rest.size() <= 4 || rest.compare(0, 4, "part") != 0)
        return false;
    return rest.find_first_not_of("0123456789", 4) == std::string::npos;
}

} // namespace

std::optional<MountedDevice> FindMountedDevice(const std::vector<std::string>& procMounts,
                                               const std::string& prefix) {
    for (const std::string& line : procMounts) {
        std::istringstream fields(line);
        MountedDevice m;
        // Lines with fewer than two fields are skipped.
        if (fields >> m.device >> m.mountPoint && IsDeviceOf(m.device, prefix))
            return m;
    }
    return std::nullopt;
}

} // namespace media
