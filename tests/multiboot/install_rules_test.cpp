// The image installation's window-free rules: what a dropped file is, the confirmations'
// texts, the free-space rules, the name checks and the lines that start the unpack scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "multiboot/install_rules.h"

namespace {

using mb::ImageFileKind;

// A file in memory; bytes beyond its end read as zero.
class Bytes : public mb::ByteSource {
public:
    explicit Bytes(std::string data) : data_(std::move(data)) {}
    std::string Read(uint64_t offset, size_t count) override {
        // The result starts as count zero bytes and only those inside the file are overwritten, so
        // a caller gets exactly count bytes back. Reading four bytes at the squashfs offset of the
        // 0x120002-byte case gives "sq" and two zeros, which is neither squashfs magic.
        std::string out(count, '\0');
        for (size_t i = 0; i < count && offset + i < data_.size(); ++i)
            out[i] = data_[size_t(offset + i)];
        return out;
    }
    // The real size goes along separately because Read pads with zeros and so cannot show where
    // the file ends.
    mb::ImageFileFacts Examine() { return mb::ExamineImageBytes(*this, data_.size()); }

private:
    std::string data_;
};

std::string Be32(uint32_t v) {
    // The most significant byte comes first, so 8 becomes 00 00 00 08. The brace list fixes the
    // length at four, and zero bytes do not end the string.
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Header(const std::string& head16, const std::string& signature16) {
    // Neither part is padded or checked: head16 must be exactly 16 bytes long, or the signature
    // does not start at offset 16.
    return head16 + signature16;
}

// An image of size bytes with the cramfs signature, and at the squashfs offset what is given.
std::string Cramfs(size_t size, const std::string& atSquashfs = {}) {
    std::string b = Header(std::string(16, 'h'), "Compressed ROMFS");
    // This cuts as well as pads. When atSquashfs is given, size must reach the squashfs offset,
    // because replace throws for a position past the end.
    b.resize(size, 'c');
    if (!atSquashfs.empty())
        b.replace(size_t(mb::kSquashfsOffset), atSquashfs.size(), atSquashfs);
    return b;
}

// An NFI chain: an unused block, the loader, the boot and the root partition blocks.
std::string Nfi(uint32_t loader, const std::string& boot, const std::string& root) {
    std::string body = Be32(8) + std::string(8, 'u') + Be32(loader) + std::string(loader, 'l') +
                       Be32(uint32_t(boot.size())) + boot + Be32(uint32_t(root.size())) + root;
    // The leading length leaves out its own four bytes, so the file is four bytes longer than the
    // value says.
    return Be32(uint32_t(body.size())) + body;
}

TEST(InstallRules, Classification) {
    // Kept apart from the text that follows it: in a literal such as "\x85boot" the b would be
    // read as another hex digit.
    const std::string magic = "\x19\x85";
    struct Case {
        const char* what;
        std::string bytes;
        ImageFileKind kind;
    };
    // The order of the checks shows in the header that names a backup but carries the cramfs
    // signature: cramfs wins. The signature counts only at offset 16, so the 16-byte file holding
    // nothing else is unknown. The cut NFI has its root length at bytes 130 to 133, and keeping
    // 133 bytes leaves three of those four.
    const std::vector<Case> cases = {
        {"cramfs alone", Cramfs(4096), ImageFileKind::Cramfs},
        {"cramfs shorter than the squashfs magic's end", Cramfs(0x120002, "sq"),
         ImageFileKind::Cramfs},
        {"cramfs with a big-endian squashfs part", Cramfs(0x130000, "sqsh"),
         ImageFileKind::CramfsSquashfs},
        {"cramfs with a little-endian squashfs part", Cramfs(0x130000, "hsqs"),
         ImageFileKind::CramfsSquashfs},
        {"cramfs with something else there", Cramfs(0x130000, "sqsx"), ImageFileKind::Cramfs},
        {"one character of the signature differs",
         Header(std::string(16, 'h'), "Compressed ROMFs") + std::string(100, 'c'),
         ImageFileKind::Unknown},
        {"shorter than the signature", "Compressed ROMFS", ImageFileKind::Unknown},
        {"cramfs although the header names a backup",
         Header("ZNTRVL OE01 MBKP", "Compressed ROMFS"), ImageFileKind::Cramfs},
        {"image backup", Header("ZNTRVL CV01 MBKP", std::string(40, 'z')),
         ImageFileKind::ImageBackup},
        {"backup mark after the header's first zero byte",
         Header(std::string("ZNTRVL\0 CV01MBKP", 16), std::string(40, 'z')),
         ImageFileKind::Unknown},
        {"flash backup", Header("ZANTROVELLE FBKP", std::string(40, 'z')),
         ImageFileKind::FlashBackup},
        {"NFI", Nfi(100, magic + "boot", magic + "root"), ImageFileKind::Nfi},
        {"NFI whose root block is no JFFS2", Nfi(100, magic + "boot", "xxroot"),
         ImageFileKind::Unknown},
        {"NFI cut before its root block", Nfi(100, magic + "boot", magic + "root").substr(0, 133),
         ImageFileKind::Unknown},
        {"empty file", "", ImageFileKind::Unknown},
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        EXPECT_EQ(int(b.Examine().kind), int(c.kind)) << c.what;
    }
}

TEST(InstallRules, SquashfsVersionInItsByteOrder) {
    // The version starts 28 bytes into the squashfs part, major before minor, two bytes each. Here
    // 00 02 00 01 gives 2.1; below, 04 00 00 00 in little-endian order gives 4.0. The explicit
    // length 4 keeps the zero bytes in the literals.
    Bytes big(Cramfs(0x130000, "sqsh" + std::string(24, '\0') + std::string("\0\x02\0\x01", 4)));
    const mb::ImageFileFacts b = big.Examine();
    EXPECT_EQ(mb::CramfsTypeText(b), "(cramfs + squashfs > 1.07 firmware)\rSquashfs version: 2.1");
    Bytes little(Cramfs(0x130000, "hsqs" + std::string(24, '\0') + std::string("\x04\0\0\0", 4)));
    EXPECT_EQ(mb::CramfsTypeText(little.Examine()),
              "(cramfs + squashfs > 1.07 firmware)\rSquashfs version: 4.0");
    Bytes alone(Cramfs(4096));
    EXPECT_EQ(mb::CramfsTypeText(alone.Examine()), "(cramfs < 1.07 firmware)");
}

TEST(InstallRules, NfiConfirmation) {
    // The two magic bytes count towards each partition, hence the - 2. With its length fields and
    // the unused block the body comes to 3932184 bytes, just over 3.75 Mb, which is shown as 3,8.
    Bytes nfi(Nfi(262144, "\x19\x85" + std::string(2 * 1048576 - 2, 'b'),
                  "\x19\x85" + std::string(3 * 1048576 / 2 - 2, 'r')));
    const mb::ImageFileFacts f = nfi.Examine();
    ASSERT_EQ(int(f.kind), int(ImageFileKind::Nfi));
    EXPECT_EQ(f.nfi.l2, 262144u);
    EXPECT_EQ(f.nfi.l0 + 4, f.size);
    EXPECT_EQ(mb::NfiDetailsText(f.nfi, ","),
              "\r\rDM7020 nfi image\rImage size :\t3,8 Mb \rSecondstage :\t256,0 Kb \r"
              "Bootfs :\t\t2,0 Mb \rRootfs :\t\t1,5 Mb \r");
    EXPECT_EQ(mb::OneDecimal(0.04, "."), "0.0");
}

TEST(InstallRules, FreeSpace) {
    mb::NfiLengths n;
    // With no partition lengths the small image yields the fixed kNfiNeedKb; the larger one below
    // yields its own sum instead.
    EXPECT_EQ(mb::NfiWorkNeedKb(1024 * 1024, n), mb::kNfiNeedKb);
    n.l3 = 20 * 1048576;
    n.l4 = 40 * 1048576;
    // the image and both partitions cut out of it lie in the work folder at once
    EXPECT_EQ(mb::NfiWorkNeedKb(61 * 1048576 + 1, n), 121 * 1024 + 1);
}

TEST(InstallRules, NewImageNames) {
    const std::vector<std::string> taken = {"Gemini-4.2", "FlashImage"};
    EXPECT_EQ(mb::CheckNewImageName("New", taken), mb::NameProblem::None);
    // Upper and lower case do not make a name different, although the folder in the list is
    // spelled otherwise.
    EXPECT_EQ(mb::CheckNewImageName("gemini-4.2", taken), mb::NameProblem::Taken);
    EXPECT_EQ(mb::CheckNewImageName("GEMINI-4.2", taken), mb::NameProblem::Taken);
    for (const char* bad : {"", ".", "..", "-x", "a;b", "caf\xc3\xa9"})
        EXPECT_EQ(mb::CheckNewImageName(bad, taken), mb::NameProblem::BreaksRule) << bad;
    // The limit is 22 characters, which here also drops the file extension. The next case keeps 22
    // characters in 23 bytes.
    EXPECT_EQ(mb::ProposedName("An-image-file-of-the-box.img"), "An-image-file-of-the-b");
    // a character of two bytes counts once and is kept whole
    EXPECT_EQ(mb::ProposedName("\xc3\xa9"
                               "123456789012345678901234"),
              "\xc3\xa9"
              "123456789012345678901");
}

TEST(InstallRules, ScriptLines) {
    // The first script gets the image folder relative to the medium, the second gets it as a full
    // path. Each path is quoted on its own, so the shell sees it as one argument.
    EXPECT_EQ(mb::UnLine("/mnt/usb", "Gemini-4.2"), "'/mnt/usb/un' 'ztsel/Gemini-4.2' '/mnt/usb'");
    EXPECT_EQ(mb::NfiunLine("/hdd", "/mnt/cf/ztsel/N"),
              "'/hdd/nfiun' img '/mnt/cf/ztsel/N' '/hdd'");
}

} // namespace
