// The image backup's window-free rules: the container header, the temporary medium, the tar
// progress, and the check of a backup's tar archive, on archives made by the host's tars and
// on hostile ones written block by block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_state.h"
#include "multiboot/image_backup_rules.h"
#include "tar_blocks.h"

namespace fs = std::filesystem;
using namespace tarblocks;

namespace {

// The header is 52 bytes: 16 of magic, 32 of label and 4 of value. The parser is given more than
// that and less than that to pin down both ends.
TEST(ImageBackupHeader, Fields) {
    std::string h = "ZNTRVL OE01 MBKP";
    // The explicit length 18 keeps the NUL and what follows it: 10 characters of name, the NUL and
    // 7 of garbage. With 14 more the label field is exactly 32 bytes, and the parsed label must
    // stop at the NUL.
    h += std::string("Gemini-4.2\0garbage", 18) + std::string(14, 'x');
    // The value is stored low byte first, so the bytes 1, 2, 3, 4 read as 0x04030201.
    h += std::string("\x01\x02\x03\x04", 4);
    const auto parsed = mb::ParseImageBackupHeader(h + "PK...");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->magic, mb::kOeBackupMagic);
    EXPECT_EQ(parsed->label, "Gemini-4.2");
    EXPECT_EQ(parsed->value, 0x04030201u);
    EXPECT_TRUE(parsed->oe);

    // A label without a NUL is taken whole, 32 bytes and no more.
    std::string full =
        std::string(mb::kStandardBackupMagic) + std::string(32, 'A') + std::string("\0\0\0\0", 4);
    const auto whole = mb::ParseImageBackupHeader(full);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->label, std::string(32, 'A'));
    EXPECT_EQ(whole->value, 0u);
    EXPECT_FALSE(whole->oe);

    // One byte short of a full header gives no result at all, not a partly filled one.
    EXPECT_FALSE(mb::ParseImageBackupHeader(full.substr(0, 51)));
}

// The rows also fix the order on a tie: NFS, then hard disk, then CF, then USB. A medium with 0 Kb
// free still counts as present and wins when it is alone; with no usable medium the answer is an
// empty string.
TEST(ImageBackupRules, LargestFreeMedium) {
    struct Case {
        const char *cf, *usb, *hdd, *nfs; // nullptr: absent
        const char* want;
    };
    for (const Case& c : {
             Case{"900", "900", "500", "500", "/mnt/cf"}, // CF before USB on a tie
             Case{"500", "500", "500", "500", "/mnt/nfs"},
             Case{"500", "500", "500", nullptr, "/hdd"},
             Case{"100", "101", "99", nullptr, "/mnt/usb"},
             Case{nullptr, nullptr, "0", nullptr, "/hdd"},
             Case{nullptr, "x1", nullptr, nullptr, ""}, // an unreadable figure counts as absent
             Case{nullptr, nullptr, nullptr, nullptr, ""},
         }) {
        // An absent medium is given 123456 Kb, more than any figure in the table, so code that
        // looked at the number without the presence flag would pick it and fail.
        TForm1State s;
        auto set = [](bool& present, std::string& free, const char* kb) {
            present = kb != nullptr;
            free = kb ? kb : "123456";
        };
        set(s.MediaPresentCF, s.CfFreeKb, c.cf);
        set(s.MediaPresentUSB, s.UsbFreeKb, c.usb);
        set(s.MediaPresentHDD, s.HddFreeKb, c.hdd);
        set(s.MediaPresentNFS, s.NfsFreeKb, c.nfs);
        EXPECT_EQ(mb::LargestFreeMedium(s), c.want) << c.want;
        if (!c.usb)
            EXPECT_EQ(mb::FreeKbOf(s, "/mnt/usb"), -1);
    }
}

// Percentages are rounded up, so 1 of 3 gives 34, and held between 0 and 100, so 250 of 100 gives
// 100 and -400 gives 0. A total of zero or less gives 0 and must not be divided by.
TEST(ImageBackupRules, TarProgress) {
    struct Case {
        int count, total, want;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{10, -5, 0}, Case{0, 100, 0}, Case{50, 100, 50},
                          Case{1, 3, 34}, Case{250, 100, 100}, Case{-400, 100, 0}})
        EXPECT_EQ(mb::TarPercent(c.count, c.total), c.want) << c.count << "/" << c.total;
    // Zero expected lines is thus a total that can really occur, as in the first row above.
    EXPECT_EQ(mb::TarLinesExpected(150), 0);
}

// The medium words carry their own leading blank and full stop, so they can be appended to the end
// of a sentence as they are.
TEST(ImageBackupRules, Names) {
    EXPECT_EQ(mb::BackupFileName("Gemini", false), "Gemini_multiboot.ztz");
    EXPECT_EQ(mb::BackupFileName("Gemini", true), "Gemini_multiboot_OE.ztz");
    EXPECT_EQ(mb::MediumWord("/hdd"), " hard disk.");
    EXPECT_EQ(mb::MediumWord("/mnt/cf"), " compact flash.");
    EXPECT_EQ(mb::MediumWord("/mnt/usb"), " usb stick.");
    EXPECT_EQ(mb::MediumWord("/mnt/nfs"), " NFS device.");
}

// Runs the check on an archive held in memory. An empty result means the archive is accepted;
// otherwise the text says what is wrong.
std::string Problem(const std::string& archive) {
    std::istringstream in(archive);
    return mb::TarArchiveProblem(in);
}

// Opened in binary mode, because tar data must reach the check byte for byte.
std::string ProblemOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return mb::TarArchiveProblem(in);
}

bool Has(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Apart from the truncated ones, the archives are properly ended, so the refusal comes from the
// entry under test. Only a piece of the message is compared, which leaves the wording around it
// free but still tells one reason from another.
TEST(TarCheck, HostileArchivesAreRefused) {
    struct Case {
        const char* what;
        std::string archive;
        const char* says; // a piece of the problem
    };
    // The path is longer than the 100-byte name field. The file header after the long-name record
    // holds just the first 100 characters, which contain no "..", so the climb is found only if
    // the long name is used.
    const std::string longDotDot = "./" + std::string(120, 'd') + "/../../x";
    // Entry order counts, since a link matters to what is unpacked after it. Links must be
    // followed, not just shortened as text: with p/c pointing to "..", the target "c/.." of p/a
    // goes to the image folder and then above it, although as text it would reduce to p. The
    // truncated file keeps its header and 1024 of its 3000 bytes. A lone zero block does not end
    // the check, so the absolute name behind it is still found.
    const std::vector<Case> cases = {
        {"absolute name", Dir("./") + File("/etc/passwd") + kEnd, "absolute"},
        {"climbs", File("../x") + kEnd, "\"..\""},
        {"climbs inside", File("./a/../../x") + kEnd, "\"..\""},
        {"long name climbs", LongName(longDotDot) + File(longDotDot.substr(0, 100)) + kEnd,
         "\"..\""},
        {"written through a link", Symlink("./lib", "/lib") + File("./lib/libc.so.6") + kEnd,
         "over the link \"lib\""},
        {"a link over a link", Symlink("./l", "a") + Symlink("./l", "/etc") + kEnd,
         "over the link \"l\""},
        {"a file over a link", Symlink("./go", "/bin/sh") + File("./go") + kEnd,
         "over the link \"go\""},
        {"a link over a folder", Dir("./d/") + File("./d/f") + Symlink("./d", "/etc") + kEnd,
         "take the place"},
        {"a link over an implied folder", File("./d/f") + Symlink("./d", "x") + kEnd,
         "take the place"},
        {"link out", Symlink("./l", "../../etc") + kEnd, "points out"},
        {"link out from a subfolder", Symlink("./a/b/l", "../../../x") + kEnd, "points out"},
        {"link out through another link", Symlink("./p/c", "..") + Symlink("./p/a", "c/..") + kEnd,
         "points out"},
        {"links in a circle", Symlink("./a", "b") + Symlink("./b", "a/x") + kEnd, "circle"},
        {"hard link out", Hardlink("./h", "../x") + kEnd, "\"..\""},
        {"hard link absolute", Hardlink("./h", "/etc/shadow") + kEnd, "absolute"},
        {"hard link through a link", Symlink("./l", "/etc") + Hardlink("./h", "./l/shadow") + kEnd,
         "through the link"},
        {"the folder itself as a link", Symlink("./", "/") + kEnd, "image folder itself"},
        {"a link without target", Symlink("./l", "") + kEnd, "without a target"},
        {"extended header",
         Header("./PaxHeaders/x", 'x', 20) + Padded("20 path=/etc/shadow\n") + File("./x") + kEnd,
         "extended headers"},
        {"unknown kind", Header("./s", 'S', 0) + kEnd, "kind"},
        {"folder with data", Header("./d/", '5', 512) + Padded("x") + kEnd, "carries data"},
        {"after a lone zero block",
         File("./ok") + std::string(512, '\0') + File("/etc/passwd") + kEnd, "absolute"},
        {"cut short", File("./big", std::string(3000, 'b')).substr(0, 1536), "cut short"},
        {"cut short header", File("./ok") + std::string(100, 'x'), "cut short"},
        {"long name at the end", File("./ok") + LongName("./x") + kEnd, "cut short"},
        {"empty", kEnd, "no files"},
        {"nothing", "", "no files"},
        {"not a tar", std::string(2048, 'Z'), "damaged"},
        {"no name", Header("", '0', 0) + kEnd, "without a name"},
        // The prefix field counts under both ustar forms, as the box's tar reads it.
        {"prefix climbs", PrefixedFile("../../etc", "passwd", kPosixMagic) + kEnd, "\"..\""},
        {"GNU-marked prefix climbs", PrefixedFile("../../etc", "passwd", kGnuMagic) + kEnd,
         "\"..\""},
        {"GNU-marked absolute prefix", PrefixedFile("/etc", "passwd", kGnuMagic) + kEnd,
         "absolute"},
        {"prefix without a mark", PrefixedFile("etc", "passwd", kNoMagic) + kEnd, "name prefix"},
        // Folders the restore writes into: a link there that reaches an absolute target, at
        // once or through other links, leads into the box's own.
        {"sbin a link to the box's", Dir("./") + Symlink("./sbin", "/bin") + kEnd,
         "the restore writes into"},
        {"etc/init.d a link to the box's",
         Dir("./etc/") + Symlink("./etc/init.d", "/etc/init.d") + kEnd, "the restore writes into"},
        {"etc a chain to the box's",
         Dir("./") + Symlink("./x", "/var/etc") + Symlink("./etc", "x") + kEnd,
         "the restore writes into"},
        {"etc a link to a link to the box's",
         Dir("./") + Dir("./a/") + Symlink("./a/x", "/var") + Symlink("./etc", "a/x/etc") + kEnd,
         "the restore writes into"},
        {"etc/network a link to the box's",
         Dir("./etc/") + Symlink("./etc/network", "/var/etc") + kEnd, "the restore writes into"},
    };
    for (const Case& c : cases) {
        const std::string problem = Problem(c.archive);
        EXPECT_TRUE(Has(problem, c.says)) << c.what << ": " << problem;
    }
    // A damaged checksum.
    std::string bad = File("./x") + kEnd;
    // Changes the first character of the name and leaves the stored checksum as it was. The
    // resulting name "y/x" would be acceptable, so only the checksum can give it away.
    bad[0] = 'y';
    EXPECT_TRUE(Has(Problem(bad), "damaged")) << Problem(bad);
}

// The allowed neighbours of the refused cases. An absolute link target is fine where the restore
// does not write, as for usr/sbin, and sbin may be a link as long as it stays inside the image.
TEST(TarCheck, ArchivesOfAnImageFolderPass) {
    // In the third archive a/b leads through a/up back to the image folder and from there to
    // a/c/d, so it stays inside. In the last one the header's 100-byte name is the cut form of the
    // long name before it.
    const std::vector<std::string> fine = {
        Dir("./") + Dir("./bin/") + File("./bin/busybox") + Symlink("./bin/sh", "busybox") +
            Symlink("./sbin", "bin") + Symlink("./usr/sbin", "/bin") +
            Symlink("./var/tmp", "../tmp") + Symlink("./etc/rc", "/etc/init.d/rcS") +
            Hardlink("./bin/ash", "./bin/busybox") + Header("./dev/null", '3') +
            Header("./dev/fifo", '6') + kEnd,
        // Names split into prefix and name under both ustar forms.
        PrefixedFile("./usr/share", "f", kPosixMagic) + PrefixedFile("./etc", "x", kGnuMagic) +
            kEnd,
        // Links through links that stay inside; a target with "." and "//".
        Symlink("./a/up", "..") + Symlink("./a/b", "up/a/./c//d") + kEnd,
        // A long name, and padding after the end.
        LongName("./" + std::string(150, 'n')) + File("./" + std::string(98, 'n')) + kEnd +
            std::string(8192, '\0'),
    };
    for (size_t i = 0; i < fine.size(); ++i)
        EXPECT_EQ(Problem(fine[i]), "") << "archive " << i;
}

// Archives that the host's GNU tar and the box's BusyBox tar make of an image-like folder.
TEST(TarCheck, ArchivesOfRealTarsPass) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char pattern[] = "/tmp/tarcheck.XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const fs::path dir = pattern;
    const fs::path img = dir / "img";
    fs::create_directories(img / "bin");
    fs::create_directories(img / "etc/init.d");
    // The file in here has a path of 165 characters counted from "./", more than the 100-byte name
    // field holds, so each tar has to use its own way of storing long names.
    fs::create_directories(img / "usr/share" / std::string(90, 'l') / std::string(60, 'm'));
    // 70000 bytes fill 137 tar blocks, so the check has to step over the data correctly to find
    // the next header.
    std::ofstream(img / "bin/busybox") << std::string(70000, 'b');
    std::ofstream(img / "etc/init.d/rcS") << "#!/bin/sh\n";
    std::ofstream(img / "usr/share" / std::string(90, 'l') / std::string(60, 'm') / "f") << "x";
    fs::create_symlink("busybox", img / "bin/sh");
    fs::create_symlink("/bin/busybox", img / "bin/ls");
    fs::create_symlink("../bin/busybox", img / "etc/busybox");
    // Two names for one file make the tar store the second one it meets as a hard-link entry.
    fs::create_hard_link(img / "bin/busybox", img / "bin/ash");
    const std::string gnu = (dir / "gnu.tar").string(), bb = (dir / "bb.tar").string();
    // Packing "." from inside the folder gives names that start with "./", the form used by the
    // hand-made archives.
    ASSERT_EQ(std::system(("tar -cf '" + gnu + "' -C '" + img.string() + "' .").c_str()), 0);
    EXPECT_EQ(ProblemOfFile(gnu), "");
    // BusyBox is optional on the host; without it this half is skipped and the test still passes
    // on the GNU archive.
    if (std::system("command -v busybox >/dev/null") == 0) {
        ASSERT_EQ(std::system(("busybox tar -cf '" + bb + "' -C '" + img.string() + "' .").c_str()),
                  0);
        EXPECT_EQ(ProblemOfFile(bb), "");
    }
    fs::remove_all(dir);
}

} // namespace
