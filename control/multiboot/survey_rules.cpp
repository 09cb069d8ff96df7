/*
 * Turns what the box reports into the values and texts the survey stores and shows, using plain
 * functions whose only shared data is one constant table of the media. A disk report is split by
 * ParseDiskReport; its total then decides in IsCfCard, and its free space passes through
 * SizeCaption into MediumLabel. Positions come in two forms: MarkListedImage stores them counted
 * from 1 with 0 for flash, while MediumOfItem takes an index counted from 0. Numbers that cannot
 * be read raise exceptions instead of becoming a default.
 */
#include "multiboot/survey_rules.h"

#include <charconv>
#include <stdexcept>

#include "app/main_state.h"
#include "multiboot/image_name.h"

namespace mb {

const std::vector<MediumInfo>& Media() {
    // The rows must stand in the order of the Medium enumerators, because InfoOf uses the
    // enumerator's value as the index.
    static const std::vector<MediumInfo> media = {
        {Medium::CF, "/mnt/cf", "rc4", " CF"},
        {Medium::USB, "/mnt/usb", "rc1", " USB"},
        {Medium::HDD, "/hdd", "rc2", " HDD"},
        {Medium::NFS, "/mnt/nfs", "rc3", " NFS"},
    };
    return media;
}

const MediumInfo& InfoOf(Medium m) {
    return Media()[static_cast<size_t>(m)];
}

std::string MountedTest(const std::string& mountPoint) {
    // /proc/mounts: "device mount-point type options 0 0", one blank between the fields.
    return "grep -q ' \\(/var\\)*" + mountPoint + " ' /proc/mounts";
}

DiskReport ParseDiskReport(const std::vector<std::string>& lines) {
    if (lines.size() < 4)
        throw std::runtime_error("The disk report of the box is incomplete.");
    return {lines[0], lines[1], lines[2], lines[3]};
}

int64_t ParseKb(const std::string& text) {
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars accepts a minus sign and stops quietly at the first other character, so both need
    // their own test: "120K" leaves ptr before end. A count too large for int64_t is reported
    // through ec.
    if (text.empty() || text.front() == '-' || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return v;
}

bool IsCfCard(const std::string& totalKb, bool isDM7020) {
    // Parsed before the model is looked at, so an unreadable total throws on a DM7020 too.
    const int64_t total = ParseKb(totalKb);
    return isDM7020 || total < kCfDiskFromKb;
}

std::string SizeCaption(const std::string& kbText, const std::string& decimalPoint,
                        const std::string& word) {
    double v = 0;
    const char* end = kbText.data() + kbText.size();
    const auto [ptr, ec] = std::from_chars(kbText.data(), end, v);
    if (kbText.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + kbText + "' is not a valid floating point value");
    const bool giga = v > 1000000.0;
    // For example 1000000 is not above the limit and gives 976.6 Mb, while 2048000 gives 2.0 Gb.
    const double shown = giga ? v / 1024000.0 : v / 1024.0;
    char buf[64];
    // to_chars ignores the locale and writes a point, which is then replaced by the caller's
    // separator.
    const auto r = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed, 1);
    std::string number(buf, r.ptr);
    if (const auto dot = number.find('.'); dot != std::string::npos)
        number.replace(dot, 1, decimalPoint);
    return number + (giga ? " Gb " : " Mb ") + word;
}

std::string MediumLabel(const std::string& sizeCaption, const std::string& usePct,
                        const std::string& word262) {
    return sizeCaption + "\n" + usePct + " " + word262;
}

std::string ListWordOf(const std::string& mountPoint) {
    for (const MediumInfo& m : Media())
        if (mountPoint == m.mountPoint)
            return m.word;
    return InfoOf(Medium::HDD).word;
}

std::string CountCaption(int count, const std::string& text69, const std::string& text70,
                         const std::string& word) {
    if (count == 0)
        return text69 + word;
    return std::to_string(count) + " " + text70 + word;
}

void MarkListedImage(const std::string& name, int itemCount, const std::string& defaultName,
                     const std::string& runningName, int& defaultIndex, int& runningIndex) {
    // When a name is listed on two media the later item wins, since each match overwrites the
    // position.
    if (defaultName == kFlashImageName)
        defaultIndex = 0;
    else if (defaultName == name && IsValidImageName(name))
        defaultIndex = itemCount;
    if (runningName == kFlashImageName)
        runningIndex = 0;
    else if (runningName == name)
        runningIndex = itemCount;
}

std::string MediumOfItem(const TForm1State& s, int i) {
    // Tested from the last block back to the first. With USB starting at 2 and HDD at 5, item 5 is
    // on /hdd, item 3 on /mnt/usb and item 1 on /mnt/cf.
    if (s.MediaPresentNFS && i >= s.MediaFirstIndexNFS)
        return "/mnt/nfs";
    if (s.MediaPresentHDD && i >= s.MediaFirstIndexHDD)
        return "/hdd";
    if (s.MediaPresentUSB && i >= s.MediaFirstIndexUSB)
        return "/mnt/usb";
    return "/mnt/cf";
}

std::string FlashEntryText(const std::string& modelPrefix, const std::string& kernel) {
    return modelPrefix + kFlashImageName + " (" + kernel + ")";
}

// For display only: "a-b" and "a_b" give the same text, so the real name cannot be recovered from
// it.
std::string DisplayName(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '-' || c == '_')
            c = ' ';
    return s;
}

} // namespace mb
