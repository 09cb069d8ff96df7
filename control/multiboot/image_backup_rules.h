// Window-free rules of the image backup and its restore: the container's header, the media
// that can hold the temporary tar file, the tar progress, and the check of a backup's tar
// archive before any of it reaches the box.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

struct TForm1State;

namespace mb {

inline constexpr const char* kOeBackupMagic = "ZNTRVL OE01 MBKP";
inline constexpr const char* kStandardBackupMagic = "ZNTRVL CV01 MBKP";
inline constexpr const char* kImageBackupMember = "imgbkp";
inline constexpr size_t kBackupHeaderSize = 52;
inline constexpr size_t kBackupLabelSize = 32;

// The 52-byte header of an image backup: 16-byte magic, 32-byte label, little-endian value.
struct ImageBackupHeader {
    std::string magic;
    std::string label; // up to its first NUL, at most 32 bytes
    uint32_t value = 0;
    bool oe = false; // the magic holds "OE01"
};

// The header from the first bytes of a file; nothing when fewer than 52 bytes are given.
std::optional<ImageBackupHeader> ParseImageBackupHeader(std::string_view bytes);

// Free KiB of the medium at mountPoint as the last survey left them; -1 when the medium is
// absent or its figure cannot be read.
int64_t FreeKbOf(const TForm1State& s, const std::string& mountPoint);

// The present medium with the most free KiB, for the temporary tar file: NFS, then the hard
// disk, then CF, then USB win a tie. "" when no medium is present.
std::string LargestFreeMedium(const TForm1State& s);

// The tar run's progress: 100 - (total - count) * 100 / total, kept within 0 to 100; 0 while
// the expected total is 0 or less.
int TarPercent(int count, int total);

// The expected number of tar lines from the count of the folder's listing.
inline int TarLinesExpected(int listedLines) {
    return listedLines - 150;
}

// The file name the save dialog offers: "{name}_multiboot[_OE].ztz".
std::string BackupFileName(const std::string& name, bool oe);

// How the restore names a medium in its space message: " hard disk." (/hdd) ...
std::string MediumWord(const std::string& mountPoint);

// Why the tar archive in is unfit to be unpacked into an image folder on the box, or "" when
// it is fit. Member names are read as the box's tar reads them (a ustar prefix field in front
// under either ustar mark, none allowed elsewhere). Every member must stay inside the folder:
// no absolute name, no "..", nothing written through or over a link of the archive, no hard
// link to a name outside, and no symbolic link whose target leaves the folder (followed
// through the archive's other links; an absolute target counts from the image's own root, as
// the image sees it when it runs).
// Only plain members with the types a tar of a folder holds are taken, the folders the restore
// writes into (kFoldersWrittenAfterUnpack) must stay inside the image with every absolute link
// target counted as leaving it (the box's shell follows those to the running system), and the
// archive must be whole and hold at least one member.
std::string TarArchiveProblem(std::istream& in);

} // namespace mb
