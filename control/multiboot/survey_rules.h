// Window-free rules of the media survey: the four media, the disk reports, the CF size rule,
// the captions, the list positions and their media.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TForm1State;

namespace mb {

inline constexpr const char* kFlashImageName = "FlashImage";
// A device in the CF position of a box that is not a DM7020 is a hard disk from this total on.
inline constexpr int64_t kCfDiskFromKb = 20000000;
// MediaFirstIndex of a medium the survey did not find.
inline constexpr int kNoFirstIndex = 9999;
// First and second IDE target: the hard disk's device prefix without and beside a CF card.
inline constexpr const char* kHddPrefixAlone = "/dev/ide/host0/bus0/target0/lun0/";
inline constexpr const char* kHddPrefixBesideCf = "/dev/ide/host0/bus0/target1/lun0/";

enum class Medium { CF, USB, HDD, NFS };

struct MediumInfo {
    Medium medium;
    const char* mountPoint; // "/mnt/cf"
    const char* report;     // report file under /tmp: "rc4"
    const char* word;       // list word of the count caption: " CF"
};
// The four media in survey order.
const std::vector<MediumInfo>& Media();
const MediumInfo& InfoOf(Medium m);

// Shell condition that holds when something is mounted exactly at mountPoint (also where the
// box's /mnt is a link into /var): /mnt/cfg or /hdd2 never count for /mnt/cf or /hdd.
std::string MountedTest(const std::string& mountPoint);

// The disk report of df2: total, used, available KiB and the use percentage with "%".
struct DiskReport {
    std::string totalKb, usedKb, freeKb, usePct;
};
// The first four lines of a fetched report; throws std::runtime_error when lines are missing.
DiskReport ParseDiskReport(const std::vector<std::string>& lines);

// A KiB count of a report line (decimal digits only); throws std::invalid_argument otherwise.
int64_t ParseKb(const std::string& text);

// The CF size rule: a device in the CF position is a CF card on a DM7020 whatever its size,
// on the other models only below 20,000,000 KiB. Throws as ParseKb for an unreadable total.
bool IsCfCard(const std::string& totalKb, bool isDM7020);

// Caption of a KiB count: above 1,000,000 KiB in Gb (/ 1,024,000), else in Mb (/ 1,024),
// one decimal with the given separator, then " Gb " or " Mb " and word (text 261). Throws
// std::invalid_argument when the text is no number.
std::string SizeCaption(const std::string& kbText, const std::string& decimalPoint,
                        const std::string& word);

// Status label of a present medium: "{size}{LF}{use} {word262}".
std::string MediumLabel(const std::string& sizeCaption, const std::string& usePct,
                        const std::string& word262);

// The list word of the medium mounted at mountPoint (" USB", " NFS", " CF", else " HDD").
std::string ListWordOf(const std::string& mountPoint);
// Count caption: "{69}{word}" without folders, else "{count} {70}{word}".
std::string CountCaption(int count, const std::string& text69, const std::string& text70,
                         const std::string& word);

// Updates the default and running positions for a listed folder name that has just become
// item itemCount - 1 of the image list. A default that breaks the image-name rule is never
// taken: the box would be told to boot it.
void MarkListedImage(const std::string& name, int itemCount, const std::string& defaultName,
                     const std::string& runningName, int& defaultIndex, int& runningIndex);

// Mount point of the medium that holds item i (0-based) of the image list.
std::string MediumOfItem(const TForm1State& s, int i);

// The flash entry: "{modelPrefix}FlashImage ({kernel})"; the prefix carries its blank.
std::string FlashEntryText(const std::string& modelPrefix, const std::string& kernel);

// An image name as the lists show it: "-" and "_" drawn as blanks.
std::string DisplayName(const std::string& name);

} // namespace mb
