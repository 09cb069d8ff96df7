/*
 * Identifies image files by their bytes and prepares the texts, space figures, names and shell
 * lines that an installation needs, without touching a window or the box. ExamineImageFile wraps
 * an open stream in FileBytes and hands it to ExamineImageBytes, which tests the signatures in
 * turn and leaves the NFI chain for last. The resulting ImageFileFacts feed the confirmation
 * texts, and the partition lengths in them feed NfiWorkNeedKb. The remaining functions work on
 * plain strings and keep no state between calls.
 */
#include "multiboot/install_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "connection/box_command.h"
#include "flash/flash_logic.h"
#include "multiboot/image_name.h"

namespace mb {

namespace {

// Needs at least four bytes. The cast to uint8_t keeps a char above 0x7F from being sign-extended
// over the higher bytes; 00 00 19 85 gives 0x1985, or 6533.
uint32_t Be32(const std::string& b) {
    return (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) |
           (uint32_t(uint8_t(b[2])) << 8) | uint32_t(uint8_t(b[3]));
}

uint16_t Be16(const std::string& b) {
    return uint16_t((uint8_t(b[0]) << 8) | uint8_t(b[1]));
}

// Borrows the stream, which must outlive this object.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(std::ifstream& in) : in_(in) {}
    std::string Read(uint64_t offset, size_t count) override {
        // Filled with zeros first, so whatever a short read does not reach stays zero, as
        // ByteSource promises.
        std::string out(count, '\0');
        // A read past the end leaves the stream in a failed state that would make later seeks
        // fail, so the state is cleared before the seek and again after the read.
        in_.clear();
        in_.seekg(std::streamoff(offset));
        if (in_) {
            in_.read(out.data(), std::streamsize(count));
            in_.clear();
        }
        return out;
    }

private:
    std::ifstream& in_;
};

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Walks a chain in which a four-byte big-endian length precedes each block. With l1 = 100, the
// length l2 stands at offset 108: 4 bytes for l0, 4 for l1, then the block itself. The 64-bit
// position cannot wrap when these 32-bit lengths are added.
std::optional<NfiLengths> ReadNfiChain(ByteSource& file) {
    NfiLengths n;
    uint64_t at = 0;
    const auto next = [&] {
        const uint32_t v = Be32(file.Read(at, 4));
        at += 4;
        return v;
    };
    n.l0 = next();
    const uint32_t l1 = next();
    at += l1;
    n.l2 = next();
    at += n.l2;
    n.l3 = next();
    // Peeks at the block's first two bytes without moving the position, because l3 already counts
    // them.
    const uint16_t m3 = Be16(file.Read(at, 2));
    at += n.l3;
    n.l4 = next();
    const uint16_t m4 = Be16(file.Read(at, 2));
    if (m3 != kJffs2Magic || m4 != m3)
        return std::nullopt;
    return n;
}

ImageFileFacts ExamineImageBytes(ByteSource& file, uint64_t size) {
    ImageFileFacts facts;
    facts.size = size;
    const std::string head = file.Read(0, 16);
    const std::string signature = file.Read(16, 16);
    if (signature == flash::kCramfsSignature) {
        // The squashfs part in the byte order it was made in: big-endian on the box's own
        // images ("sqsh"), little-endian from the squashfs tools of today ("hsqs").
        const std::string magic = file.Read(kSquashfsOffset, 4);
        const bool big = magic == "sqsh", little = magic == "hsqs";
        facts.kind = big || little ? ImageFileKind::CramfsSquashfs : ImageFileKind::Cramfs;
        const std::string v = file.Read(kSquashfsVersionOffset, 4);
        // The version uses the byte order that the magic revealed: bytes 04 00 mean 4 in
        // little-endian but would read as 1024 in big-endian.
        const auto read16 = [little](const std::string& b) {
            return little ? uint16_t((uint8_t(b[1]) << 8) | uint8_t(b[0])) : Be16(b);
        };
        facts.squashfsMajor = read16(v);
        facts.squashfsMinor = read16(v.substr(2));
        return facts;
    }
    // When the header holds no zero byte, find returns npos and all 16 bytes are searched.
    if (head.substr(0, head.find('\0')).find(flash::kImageBackupMark) != std::string::npos) {
        facts.kind = ImageFileKind::ImageBackup;
        return facts;
    }
    if (head == flash::kFlashBackupMagic) {
        facts.kind = ImageFileKind::FlashBackup;
        return facts;
    }
    // An empty file reads as zeros, so its magic test fails and the kind stays Unknown.
    if (const std::optional<NfiLengths> nfi = ReadNfiChain(file)) {
        facts.kind = ImageFileKind::Nfi;
        facts.nfi = *nfi;
    }
    return facts;
}

std::optional<ImageFileFacts> ExamineImageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0)
        return std::nullopt;
    FileBytes bytes(in);
    return ExamineImageBytes(bytes, uint64_t(end));
}

std::string CramfsTypeText(const ImageFileFacts& facts) {
    if (facts.kind != ImageFileKind::CramfsSquashfs)
        return "(cramfs < 1.07 firmware)";
    return "(cramfs + squashfs > 1.07 firmware)\rSquashfs version: " +
           std::to_string(facts.squashfsMajor) + "." + std::to_string(facts.squashfsMinor);
}

std::string OneDecimal(double value, const std::string& decimalPoint) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    std::string s = buf;
    const size_t dot = s.find('.');
    if (dot != std::string::npos)
        s.replace(dot, 1, decimalPoint);
    return s;
}

std::string NfiDetailsText(const NfiLengths& nfi, const std::string& decimalPoint) {
    const auto mb = [&](double bytes) { return OneDecimal(bytes / 1048576.0, decimalPoint); };
    // l0 does not count its own four bytes, so they are added back to give the whole image's size.
    return "\r\rDM7020 nfi image\rImage size :\t" + mb(double(nfi.l0) + 4.0) +
           " Mb \rSecondstage :\t" + OneDecimal(double(nfi.l2) / 1024.0, decimalPoint) +
           " Kb \rBootfs :\t\t" + mb(double(nfi.l3)) + " Mb \rRootfs :\t\t" + mb(double(nfi.l4)) +
           " Mb \r";
}

// The sum is made in 64 bits because two 32-bit lengths could overflow, and it is rounded up to
// whole KB. A total of 79000000 bytes needs 77149 KB, while 50000000 bytes would need 48829 KB and
// is raised to the floor of 60000.
int64_t NfiWorkNeedKb(uint64_t fileSize, const NfiLengths& nfi) {
    const uint64_t bytes = fileSize + uint64_t(nfi.l3) + uint64_t(nfi.l4);
    return std::max<int64_t>(kNfiNeedKb, int64_t((bytes + 1023) / 1024));
}

NameProblem CheckNewImageName(const std::string& name, const std::vector<std::string>& taken) {
    if (!IsValidImageName(name))
        return NameProblem::BreaksRule;
    // Both sides are lowered, so "Test" is refused when "TEST" exists on some medium.
    const std::string lower = Lower(name);
    for (const std::string& t : taken)
        if (Lower(t) == lower)
            return NameProblem::Taken;
    return NameProblem::None;
}

std::string NameRuleNotice(const std::string& name) {
    return "\"" + name +
           "\" cannot be an image name: use only letters, digits, \".\", \"=\" and \"-\", "
           "not \"-\" first.";
}

std::string ProposedName(const std::string& fileName) {
    // Characters, not bytes: a multi-byte UTF-8 character is kept whole.
    size_t chars = 0, i = 0;
    // Each pass takes one lead byte and then its continuation bytes (10xxxxxx). Thirty two-byte
    // characters are therefore cut to 22 characters, which is 44 bytes.
    while (i < fileName.size() && chars < kImageNameLimit) {
        ++i;
        while (i < fileName.size() && (uint8_t(fileName[i]) & 0xC0) == 0x80)
            ++i;
        ++chars;
    }
    return fileName.substr(0, i);
}

std::string FoldersWrittenAfterUnpackText() {
    const size_t n = std::size(kFoldersWrittenAfterUnpack);
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        // The last entry is joined with "or", the ones before it with commas, and the first gets
        // no separator.
        if (i > 0)
            text += i + 1 == n ? " or " : ", ";
        text += kFoldersWrittenAfterUnpack[i];
    }
    return text;
}

// The image folder is given relative to the medium, which follows as its own argument. Each part
// is quoted separately so that a space cannot split it.
std::string UnLine(const std::string& mp, const std::string& name) {
    return box::ShellQuote(mp + "/un") + " " + box::ShellQuote("ztsel/" + name) + " " +
           box::ShellQuote(mp);
}

// Unlike UnLine, this passes the image folder as the caller gives it, since the work folder may be
// on another medium.
std::string NfiunLine(const std::string& wd, const std::string& img) {
    return box::ShellQuote(wd + "/nfiun") + " img " + box::ShellQuote(img) + " " +
           box::ShellQuote(wd);
}

} // namespace mb
