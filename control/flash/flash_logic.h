// Window-free rules of the flash page: what a dropped file is, the recent-files list, the texts
// of the progress and the final report, and the recognition of er's end and failure lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flash {

// Largest file that fits the cramfs image partition /dev/mtd/0 (a file of exactly this size fits).
constexpr int64_t kMaxImageSize = 6291456;
// Size of the jffs2 settings partition /dev/mtd/1.
constexpr int64_t kJffsSize = 1835008;

constexpr const char* kCramfsSignature = "Compressed ROMFS";  // at byte offset 16
constexpr const char* kFlashBackupMagic = "ZANTROVELLE FBKP"; // at byte offset 0
constexpr const char* kImageBackupMark = "MBKP";              // anywhere in bytes 0..15

enum class DropKind {
    FlashImage,  // cramfs image that fits the partition
    TooLarge,    // cramfs image larger than the partition
    FlashBackup, // flash backup container: goes to the restore
    ImageBackup, // backup of one multiboot image: not flashable
    Unknown,     // anything else, also files shorter than 32 bytes or unreadable
};

// Classifies by the first 32 bytes (head; shorter input counts as zero bytes) and the file size.
DropKind ClassifyHead(const std::string& head, int64_t size);
// Reads the first 32 bytes and the size of a file and classifies it; unreadable -> Unknown.
DropKind ClassifyFile(const std::string& path);
// True when bytes 16..31 of the file hold the cramfs signature.
bool HasCramfsSignature(const std::string& path);

// Recent files: full paths (newest first) and the displayed names, kept parallel.
constexpr int kRecentMax = 8;
struct RecentList {
    std::vector<std::string> paths;

    // The name shown for the entry at a list position: its file name.
    std::string Name(int index) const;

    // Adds a path at the top unless it is listed already (an entry listed keeps its place);
    // drops the oldest when the list is full. Returns true when the path was added.
    bool Add(const std::string& path);
    // Removes the entry at a list position; false when the position is out of range.
    bool RemoveAt(int index);
    // Position of the first entry whose displayed name is name, -1 when none.
    int IndexOfName(const std::string& name) const;
    int Size() const { return int(paths.size()); }
};

// The file name without its folder.
std::string BaseName(const std::string& path);
// The folder of a path, with its trailing separator.
std::string FolderOf(const std::string& path);

// "{n}% ({verifyErrors})" for the percent label next to the flash progress bar.
std::string PercentLabel(int n, int verifyErrors);
// "{37} {min} {38} {sec} {39}" of the elapsed flash time (texts passed in).
std::string ElapsedText(int seconds, const std::string& t37, const std::string& t38,
                        const std::string& t39);
// "({count} {44})" when count > 0, else empty.
std::string VerifyErrorsPart(int count, const std::string& t44);

// Models whose flash layout the flash tools are made for (as read by the model check).
bool ModelMayBeFlashed(const std::string& modelPrefix);

// What one line of er means for the flash waits.
enum class ErLine {
    Other,         // nothing for the waits (progress lines are read by the line parser)
    EraseDone,     // "--- Er 100 %"
    WriteFinished, // "--- Wr 100 % - FINISHED OK!"
    Reboot,        // "--- REBOOT ---"
    Verify,        // "*** Wr ... VERIFY ERROR!" (er writes the chunk again)
    EraseFailure,  // "*** MTD ERASE FAILURE!" (er goes on with the next block)
    Fatal,         // any other "***" line: er has stopped
};
ErLine ClassifyErLine(const std::string& line);

struct FlashBackupCheck {
    bool ok = false;
    std::string problem; // English text of the first problem found
};
// Checks the extracted members jimg and cimg in folder dir before anything is sent to the box:
// both present, cimg at most kMaxImageSize bytes with the cramfs signature, jimg at most kJffsSize.
FlashBackupCheck CheckFlashBackupMembers(const std::string& dir);

} // namespace flash
