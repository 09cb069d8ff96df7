// Window-free rules of the image installation: what a file dropped on the multiboot page is,
// the texts of its confirmations, the free-space rules, the image name's checks and the lines
// sent to the box that run the unpack scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mb {

// ---- What a dropped file is ----

enum class ImageFileKind {
    Cramfs,         // a cramfs image alone
    CramfsSquashfs, // a cramfs part followed by a squashfs part
    ImageBackup,    // a backup of one image ("MBKP" in its header)
    FlashBackup,    // a backup of the flash ("ZANTROVELLE FBKP")
    Nfi,            // a DM7020 NFI image
    Unknown,
};

// Offset of the squashfs part of a cramfs + squashfs image, and of its version numbers.
inline constexpr uint64_t kSquashfsOffset = 0x120000;
inline constexpr uint64_t kSquashfsVersionOffset = 0x12001C;
// First two bytes of both partition blocks of an NFI: the JFFS2 node magic.
inline constexpr uint16_t kJffs2Magic = 0x1985;

// The lengths of an NFI's chain that its confirmation shows.
struct NfiLengths {
    uint32_t l0 = 0; // the rest of the file
    uint32_t l2 = 0; // second-stage loader block
    uint32_t l3 = 0; // boot partition block
    uint32_t l4 = 0; // root partition block
};

// Reads bytes of a file at offsets; bytes beyond its end read as zero.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::string Read(uint64_t offset, size_t count) = 0;
};

// The chain of an NFI image when both partition blocks begin with the JFFS2 magic.
std::optional<NfiLengths> ReadNfiChain(ByteSource& file);

struct ImageFileFacts {
    ImageFileKind kind = ImageFileKind::Unknown;
    uint64_t size = 0;
    int squashfsMajor = 0, squashfsMinor = 0; // of a cramfs + squashfs image
    NfiLengths nfi;                           // of an NFI image
};

// The first rule that matches: the cramfs signature at byte 16 (with the squashfs magic at
// kSquashfsOffset in either byte order a cramfs + squashfs image), then "MBKP" in the header up
// to its first zero byte, then the flash backup's magic, then the NFI chain.
ImageFileFacts ExamineImageBytes(ByteSource& file, uint64_t size);
// The same for a file; nothing when it cannot be opened for reading.
std::optional<ImageFileFacts> ExamineImageFile(const std::string& path);

// ---- Confirmations ----

// The line under the file name in the confirmation of a cramfs image ({CR} as "\r").
std::string CramfsTypeText(const ImageFileFacts& facts);

// The NFI confirmation after "{26} \"{file}\"?": the image's four sizes, one decimal with the
// given separator.
std::string NfiDetailsText(const NfiLengths& nfi, const std::string& decimalPoint);

// A size with one decimal and the given separator ("256.0").
std::string OneDecimal(double value, const std::string& decimalPoint);

// ---- Free space ----

// A cramfs image needs this much free on a USB stick or a hard disk (CF and NFS are not
// measured).
inline constexpr int64_t kCramfsNeedKb = 20000;
// The NFI work folder needs at least this much.
inline constexpr int64_t kNfiNeedKb = 60000;

// What the NFI work folder must hold at once: the image and both partition images cut out of
// it, and never less than kNfiNeedKb.
int64_t NfiWorkNeedKb(uint64_t fileSize, const NfiLengths& nfi);

// ---- The image name ----

// Why a cleaned name cannot be a new image name, for the user; "" when it can. taken: the
// names of the images on all media; a name equal to one of them in any letter case is taken.
enum class NameProblem { None, BreaksRule, Taken };
NameProblem CheckNewImageName(const std::string& name, const std::vector<std::string>& taken);
// The notice for a name that breaks the image-name rule.
std::string NameRuleNotice(const std::string& name);

// The proposal for a new name: the first 22 characters of the file name.
inline constexpr size_t kImageNameLimit = 22;
std::string ProposedName(const std::string& fileName);

// ---- The folders written after an unpack ----

// The folders of an image that the box's shell writes into once an installation or a restore
// has unpacked it (start files, patches, the smart copy). A link there that leads out of the
// image would take those writes into the running system's own folders.
inline constexpr const char* kFoldersWrittenAfterUnpack[] = {
    "bin", "sbin", "etc", "etc/init.d", "etc/rcS.d", "etc/network"};

// Those folders for a message: "bin, sbin, ..., etc/rcS.d or etc/network".
std::string FoldersWrittenAfterUnpackText();

// ---- Box lines ----

// The line that runs the unpack script un on the medium mp for the image folder ztsel/{name}.
std::string UnLine(const std::string& mp, const std::string& name);
// The line that runs nfiun in the work folder wd for the image folder img.
std::string NfiunLine(const std::string& wd, const std::string& img);

} // namespace mb
