/*
 * Derives state fields and display choices from what the box reports, without touching any window
 * or connection itself. The first line of the model file sets the model fields and the folder
 * fields follow from them, so ApplyModelLine has to run before SetLayoutDirs. The other functions
 * change no state.
 */
#include "connection/connection_logic.h"

#include <fstream>
#include <stdexcept>

#include "app/main_state.h"

namespace conn {

void ResetModel(TForm1State& s) {
    s.IsDM7020 = false;
    s.CfDevicePrefix = kCfPrefixOther;
    s.BoxNewLayout = false;
    s.ModelPrefix.clear();
}

void ApplyModelLine(TForm1State& s, const std::string& firstLine,
                    const std::function<int64_t()>& enigmaShSize) {
    // Nothing of an earlier box may survive: an empty or unknown line leaves just these defaults.
    ResetModel(s);
    auto has = [&](const char* m) { return firstLine.find(m) != std::string::npos; };
    if (has("DM7020")) {
        s.IsDM7020 = true;
        s.CfDevicePrefix = kCfPrefixDM7020;
        s.ModelPrefix = "DM7020 ";
        // A size query that throws leaves BoxNewLayout false; the model fields set above stand.
        try {
            s.BoxNewLayout = enigmaShSize() > 4;
        } catch (...) {
        }
    } else if (has("DM7000")) {
        s.ModelPrefix = "DM7000 ";
    } else if (has("DM500")) {
        s.ModelPrefix = "DM500 ";
    } else if (has("DM5620")) {
        s.ModelPrefix = "DM5620 ";
    }
}

void SetLayoutDirs(TForm1State& s) {
    if (s.IsDM7020) {
        s.SelectorDir = "/tmp/jf/usr/bin";
        s.InitDir = "/tmp/jf/sbin";
    } else {
        s.SelectorDir = "/tmp/jf/tuxbox/plugins";
        s.InitDir.clear();
    }
}

std::optional<int> WorkPercent(int64_t size, int64_t count) {
    if (size <= 0)
        return std::nullopt;
    // Truncating the remaining share rounds the shown one up: 1 of 3 bytes gives 100 - 200/3 = 34.
    // A count beyond size passes 100, hence the clamp.
    int64_t percent = 100 - ((size - count) * 100) / size;
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    return int(percent);
}

WorkTarget ChooseWorkTarget(bool multibootShown, const TForm1State& s) {
    if (multibootShown)
        return s.TarStage > 0 ? WorkTarget::WaitBar : WorkTarget::Multiboot;
    if (s.BackupStage > 0 || s.RestoreStage > 0)
        return WorkTarget::WaitBar;
    return WorkTarget::Flash;
}

std::vector<std::string> ReadTextLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

bool IsScratchName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // RunAndFetch puts the name unquoted into a shell command, so spaces, slashes and shell signs
    // are refused.
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace conn
