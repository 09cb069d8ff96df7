// Host builds of the unpack tools: unc against images of mkfs.cramfs (both byte orders) and
// damaged or hostile ones, the verifying copy ztcp, the NFI splitter, the settings merge's
// line filters, and the shipped scripts and key list.
#include "sc_merge.h"
#include "sim_box.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace onbox_test;

namespace {

// A scratch folder that lives as long as the object; operator/ gives the path of a name inside it.
struct TempDir {
    std::string path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "unpack-tools-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a writable buffer and not a
        // temporary's c_str().
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The error_code form reports failures without throwing, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
void write_file(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so comparing with "" does not prove
    // that the file exists.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
Bytes read_bytes(const std::string& path) {
    std::string s = read_file(path);
    return Bytes(s.begin(), s.end());
}

// A tool the test needs from the machine: in CI it must be there (install-deps puts it).
bool have_program(const std::string& name) {
    if (std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0)
        return true;
    // Elsewhere a missing program skips the test. In CI the failure is recorded first, and the
    // caller's skip afterwards does not hide it.
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true")
        ADD_FAILURE() << name << " is missing (scripts/install-deps.sh installs it)";
    return false;
}

// One line per entry: path, type, permissions, owner, link target or content.
std::string listing(const std::string& root) {
    std::vector<std::string> lines;
    // Links to folders are not followed, and root itself gets no line, so its own permissions are
    // not compared.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        struct stat st;
        // lstat, so that a link is described itself and not its target.
        lstat(it->path().c_str(), &st);
        std::ostringstream l;
        // The octal mode holds the type bits and setuid as well as the permissions. Times are left
        // out, because cramfs stores none; the ztcp test compares one separately.
        l << fs::relative(it->path(), root).string() << ' ' << std::oct << st.st_mode << std::dec
          << ' ' << st.st_uid << ':' << st.st_gid << ' ';
        if (S_ISLNK(st.st_mode))
            l << "-> " << fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            l << crc32(0L, reinterpret_cast<const Bytef*>(read_file(it->path()).data()),
                       static_cast<uInt>(st.st_size))
              << '/' << st.st_size;
        else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            l << "dev " << st.st_rdev;
        lines.push_back(l.str());
    }
    // Folder order differs between file systems, so two equal trees match only once sorted.
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    return all;
}

// A tree with every kind of entry unc must make.
void make_tree(const std::string& root) {
    fs::create_directories(root + "/etc/init.d");
    fs::create_directories(root + "/usr/lib/empty");
    fs::create_directories(root + "/locked");
    // The file is written before any mode is set, here and below.
    write_file(root + "/etc/init.d/rcS", std::string("#!/bin/sh\necho start\n"));
    chmod((root + "/etc/init.d/rcS").c_str(), 0755);
    // 150,000 bytes make 37 blocks of 4096, the last one partly filled; the BlockPointerOutside
    // case looks this file up by its name.
    write_file(root + "/usr/lib/random", pattern(150000, 1));
    // The one file in the tree that ztcp must report as holding a chunk of zeros.
    write_file(root + "/usr/lib/zeros", Bytes(9000, 0));
    // Exactly two blocks of 4096, so there is no short block at the end.
    write_file(root + "/usr/lib/exact", pattern(8192, 2));
    write_file(root + "/empty", std::string());
    // cramfs pads names with NULs to a multiple of four. This one fills its four bytes without
    // padding, and the damage cases overwrite it in place with other four-byte names.
    write_file(root + "/aaaa", std::string("a file with a four-letter name"));
    write_file(root + "/locked/secret", std::string("x"));
    // Must follow the writing of secret: without root, nothing can be created in a folder of mode
    // 0500. A tool that copies the tree has the same order to keep.
    chmod((root + "/locked").c_str(), 0500);
    // Set after the content, because a write by an ordinary user clears the setuid bit.
    chmod((root + "/usr/lib/exact").c_str(), 04711);
    fs::create_symlink("../etc/init.d/rcS", root + "/usr/rcs");
    // An absolute target that exists on the host too; it has to come back as a link, not as the
    // host's file.
    fs::create_symlink("/etc/passwd", root + "/passwd");
    mkfifo((root + "/fifo").c_str(), 0640);
    // Device nodes and foreign owners need root; without it the tree is smaller but the tests
    // still run. The group numbers stay below 256 because cramfs keeps eight bits for them.
    if (geteuid() == 0) {
        mknod((root + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3));
        mknod((root + "/hda1").c_str(), S_IFBLK | 0600, makedev(3, 1));
        lchown((root + "/usr/lib/random").c_str(), 1000, 100);
        lchown((root + "/usr/rcs").c_str(), 12, 34);
    }
}

// flags goes in unquoted so that it can hold several options.
bool mkfs_cramfs(const std::string& tree, const std::string& image, const std::string& flags) {
    return std::system(("mkfs.cramfs " + flags + " '" + tree + "' '" + image + "' >/dev/null 2>&1")
                           .c_str()) == 0;
}

class UncImage : public testing::TestWithParam<const char*> {};

TEST_P(UncImage, GivesTheSourceTreeBack) {
    if (!have_program("mkfs.cramfs"))
        GTEST_SKIP() << "mkfs.cramfs missing";
    TempDir t;
    make_tree(t / "src");
    ASSERT_TRUE(mkfs_cramfs(t / "src", t / "img", GetParam()));
    Result r = run_in("unc", t.path, {"out", "img"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The source tree on disk is the reference, so an entry that is missing, extra or changed
    // shows up as a differing line.
    EXPECT_EQ(listing(t / "out"), listing(t / "src"));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, UncImage,
                         testing::Values("-N little", "-N big", "-N big -p", "-N little -p"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             // Test names take no spaces or dashes, so one is built from the
                             // flags: "-N big -p" becomes BigPadded.
                             std::string n = i.param;
                             return std::string(n.find("big") != n.npos ? "Big" : "Little") +
                                    (n.find("-p") != n.npos ? "Padded" : "");
                         });

// Changes to a good little-endian image; each leaves a CRC that matches unless it is the
// change that tests the CRC.
uint32_t get32(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more
    // would be shifted into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void fix_crc(Bytes& b) {
    // The CRC at offset 32 is computed over the image with its own field zero, so the field is
    // cleared first. The length is the size stored at offset 4, so that field must be right before
    // this is called.
    put32(b, 32, 0);
    put32(b, 32, static_cast<uint32_t>(crc32(0L, b.data(), get32(b, 4))));
}
// Gives the offset of the first match, or b.size() when there is none; the callers use it
// unchecked, so the name must be in the image.
size_t find(const Bytes& b, const std::string& s) {
    auto it = std::search(b.begin(), b.end(), s.begin(), s.end());
    return static_cast<size_t>(it - b.begin());
}
void rename_entry(Bytes& b, const std::string& from, const std::string& to) {
    size_t at = find(b, from);
    // Overwrites in place without touching the name length stored in the entry, so to must be as
    // long as from, padded with NULs where the new name is shorter.
    std::copy(to.begin(), to.end(), b.begin() + static_cast<long>(at));
    fix_crc(b);
}

// One way to spoil a good image, with the text that stderr must then contain.
struct Damage {
    const char* name;
    void (*apply)(Bytes&);
    const char* says;
};

// The expected texts also show which check refuses the image. Truncated and NotACramfs leave the
// CRC alone, since their size and first bytes are to be refused under messages of their own. The
// names with NULs are built with an explicit length of 4, because a plain literal would end at the
// first NUL.
const Damage kDamages[] = {
    {"CrcMismatch", [](Bytes& b) { b[b.size() - 5000] ^= 1; }, "damaged image: CRC mismatch"},
    {"NameWithSlash", [](Bytes& b) { rename_entry(b, "aaaa", "a/aa"); }, "entry name"},
    {"NameDotDot", [](Bytes& b) { rename_entry(b, "aaaa", std::string("..\0\0", 4)); },
     "entry name"},
    {"NameDot", [](Bytes& b) { rename_entry(b, "aaaa", std::string(".\0\0\0", 4)); }, "entry name"},
    {"EmptyName", [](Bytes& b) { rename_entry(b, "aaaa", std::string(4, '\0')); }, "entry name"},
    {"Truncated", [](Bytes& b) { b.resize(b.size() / 2); }, "shorter than its superblock"},
    {"RootEntriesOutside",
     [](Bytes& b) {
         // Offset 72 is the last word of the root inode: name length in the low 6 bits, which are
         // kept, and the data offset in the upper 26, counted in 4-byte units. All ones give
         // 0x3ffffff * 4 = 0xffffffc bytes, far past the end of the image.
         put32(b, 72, (get32(b, 72) & 0x3f) | (0x3ffffff << 6));
         fix_crc(b);
     },
     "outside the image"},
    {"BlockPointerOutside",
     [](Bytes& b) {
         // the first block pointer of the 150,000-byte file: after its 37 pointers comes data
         size_t at = find(b, "random");
         // The 12-byte inode stands directly before its name, so the word 4 bytes back holds the
         // name length and the data offset.
         uint32_t w2 = get32(b, at - 4);
         // Drops the 6 length bits and turns 4-byte units into bytes: 0x1002 is length 2 and
         // offset 0x40, which is byte 256. The table of block pointers starts there.
         size_t table = (w2 >> 6) * 4;
         put32(b, table, 0x7fffffff);
         fix_crc(b);
     },
     "outside the image"},
    {"UnknownFormatFlags",
     [](Bytes& b) {
         // The flags already set are kept, so the added bit alone is the reason for refusal.
         put32(b, 8, get32(b, 8) | 0x800);
         fix_crc(b);
     },
     "format this tool does not know"},
    {"NotACramfs", [](Bytes& b) { b[0] ^= 0xff; }, "not a cramfs image"},
};

class UncDamaged : public testing::TestWithParam<Damage> {};

TEST_P(UncDamaged, RefusedBeforeAnythingIsWritten) {
    if (!have_program("mkfs.cramfs"))
        GTEST_SKIP() << "mkfs.cramfs missing";
    TempDir t;
    make_tree(t / "src");
    ASSERT_TRUE(mkfs_cramfs(t / "src", t / "good", "-N little"));
    // The damage is done to a copy in memory, so every case starts from an image that mkfs.cramfs
    // made whole.
    Bytes b = read_bytes(t / "good");
    GetParam().apply(b);
    write_file(t / "img", b);
    Result r = run_in("unc", t.path, {"out", "img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    // The output folder must not even be created, so these checks have to come before the first
    // write.
    EXPECT_FALSE(fs::exists(t / "out"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UncDamaged, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& i) {
                             return std::string(i.param.name);
                         });

TEST(Unc, HalfWayFailureLeavesNoFolder) {
    if (!have_program("mkfs.cramfs"))
        GTEST_SKIP() << "mkfs.cramfs missing";
    struct Case {
        const char* name;
        // Need not repair the CRC itself; the loop does that after each change.
        void (*apply)(Bytes&);
        const char* says;
    } cases[] = {
        // a compressed block damaged behind a CRC made to match: found only while writing
        {"DamagedBlock", [](Bytes& b) { b[b.size() - 5000] ^= 0x55; }, "unc: out/"},
        // a second entry named as a link to a folder outside: never written through
        {"NameOfALinkOutside", [](Bytes& b) { rename_entry(b, "aaab", "aaaa"); }, "File exists"},
    };
    for (const Case& c : cases) {
        TempDir t;
        make_tree(t / "src");
        // Swaps the plain file aaaa for a link to outside and adds a folder aaab with a file in
        // it. Once aaab is renamed, the image has two entries called aaaa, the link and the
        // folder; a tool that took the link for its folder would put dropped into outside.
        fs::remove(t / "src/aaaa");
        fs::create_directories(t / "outside");
        fs::create_symlink(t / "outside", t / "src/aaaa");
        fs::create_directories(t / "src/aaab");
        write_file(t / "src/aaab/dropped", std::string("would land outside"));
        ASSERT_TRUE(mkfs_cramfs(t / "src", t / "good", "-N little"));
        Bytes b = read_bytes(t / "good");
        c.apply(b);
        // Without a matching CRC the image would be refused up front, and the failure while
        // writing would never be reached.
        fix_crc(b);
        write_file(t / "img", b);
        Result r = run_in("unc", t.path, {"out", "img"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        // The message and the missing folder are checked separately: the tool must both say that
        // it cleaned up and have done so.
        EXPECT_NE(r.err.find("folder removed again"), std::string::npos) << c.name;
        EXPECT_FALSE(fs::exists(t / "out")) << c.name;
        EXPECT_TRUE(fs::is_empty(t / "outside")) << c.name;
    }
}

TEST(Unc, ExistingFolderAndArguments) {
    if (!have_program("mkfs.cramfs"))
        GTEST_SKIP() << "mkfs.cramfs missing";
    TempDir t;
    make_tree(t / "src");
    ASSERT_TRUE(mkfs_cramfs(t / "src", t / "img", ""));
    // An output folder that exists already is refused, and what it holds must survive; the
    // clean-up after a failure must not reach a folder the tool did not make.
    fs::create_directories(t / "out");
    write_file(t / "out/mine", std::string("kept"));
    Result r = run_in("unc", t.path, {"out", "img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unc: out: File exists\n");
    EXPECT_EQ(read_file(t / "out/mine"), "kept");
    EXPECT_EQ(run_in("unc", t.path, {"out"}).status, 1);
    r = run_in("unc", t.path, {"new", "missing"});
    EXPECT_EQ(r.err, "unc: missing: No such file or directory\n");
    // A FIFO is no image, and is refused at once rather than waited on.
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
    r = run_in("unc", t.path, {"new", "fifo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "unc: fifo: not a cramfs image\n");
    // Covers both runs above that named new as their output.
    EXPECT_FALSE(fs::exists(t / "new"));
}

// ztcp ----------------------------------------------------------------------------------

struct ZeroCase {
    const char* name;
    Bytes content;
    // True when the copy must print its "***" line for the file. By the cases, a chunk of two or
    // more zero bytes is reported, while a single zero byte or an empty file is not.
    bool reported;
};

Bytes first_then_zeros() {
    Bytes b(8192, 0);
    // One set byte at the front keeps the 8192-byte chunk from counting as zeros.
    b[0] = 1;
    return b;
}
Bytes zeros_then_data() {
    Bytes b(8192, 0);
    // 5000 bytes of data after a full chunk of zeros: the report must come even though the file
    // does not end in zeros.
    Bytes more = pattern(5000, 9);
    b.insert(b.end(), more.begin(), more.end());
    return b;
}

class ZtcpZeroChunk : public testing::TestWithParam<ZeroCase> {};

TEST_P(ZtcpZeroChunk, ReportLine) {
    TempDir t;
    fs::create_directories(t / "src");
    write_file(t / "src/f", GetParam().content);
    // dst does not exist yet, so src is copied as dst itself and the file is dst/f, not dst/src/f.
    Result r = run_in("ztcp", t.path, {"-a", "src", "dst"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole output is compared, so a file is reported once at most: 20,000 zeros span three
    // chunks of 8192 but give one line. The line is a notice and no failure, as the status stays
    // 0.
    EXPECT_EQ(r.out, GetParam().reported ? "*** dst/f\n" : "");
    EXPECT_EQ(read_bytes(t / "dst/f"), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZtcpZeroChunk,
    testing::Values(ZeroCase{"TwentyThousandZeros", Bytes(20000, 0), true},
                    ZeroCase{"OneZeroByte", Bytes(1, 0), false}, ZeroCase{"Empty", Bytes(), false},
                    ZeroCase{"TwoZeroBytes", Bytes(2, 0), true},
                    ZeroCase{"FirstByteSetRestZero", first_then_zeros(), false},
                    ZeroCase{"ZeroChunkThenData", zeros_then_data(), true}),
    [](const testing::TestParamInfo<ZeroCase>& i) { return std::string(i.param.name); });

TEST(Ztcp, CopiesATreeWithAttributes) {
    TempDir t;
    make_tree(t / "src");
    Result r = run_in("ztcp", t.path, {"-a", "src", "dst"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(t / "dst"), listing(t / "src"));
    struct stat a, b;
    stat((t / "src/usr/lib/random").c_str(), &a);
    stat((t / "dst/usr/lib/random").c_str(), &b);
    // Checked apart from the listing, which holds no times.
    EXPECT_EQ(a.st_mtime, b.st_mtime);
    // usr/lib/zeros must be the single file reported; the empty file in the same tree must not be.
    EXPECT_EQ(r.out, "*** dst/usr/lib/zeros\n");
}

TEST(Ztcp, NeverWritesThroughALinkInTheDestination) {
    TempDir t;
    fs::create_directories(t / "outside");
    write_file(t / "outside/passwd", std::string("root::0:0"));
    fs::create_directories(t / "src/etc");
    write_file(t / "src/etc/passwd", std::string("from the image"));
    fs::create_directories(t / "src/boot");
    write_file(t / "src/boot/logo", std::string("logo"));
    // the destination holds a file link and a folder link out of the tree
    fs::create_directories(t / "dst/etc");
    // The two links are treated differently: a link in the place of a file is replaced by a real
    // file, while a link in the place of a folder stops the copy of that folder.
    fs::create_symlink(t / "outside/passwd", t / "dst/etc/passwd");
    fs::create_symlink(t / "outside", t / "dst/boot");
    // dst exists, so each source lands inside it under its own last name, as dst/etc and dst/boot.
    Result r = run_in("ztcp", t.path, {"-a", "src/etc", "src/boot", "dst"});
    // The refused folder makes the run fail, yet src/etc is still copied, as the last check shows.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ztcp: `dst/boot' is a symbolic link: nothing is copied into it"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(t / "outside/passwd"), "root::0:0");
    EXPECT_FALSE(fs::exists(t / "outside/logo"));
    EXPECT_FALSE(fs::is_symlink(t / "dst/etc/passwd"));
    EXPECT_EQ(read_file(t / "dst/etc/passwd"), "from the image");
}

TEST(Ztcp, FailuresCount) {
    TempDir t;
    write_file(t / "a", std::string("data"));
    // a source whose reading fails: the copy's own memory at address 0
    Result r = run_in("ztcp", t.path, {"/proc/self/mem", "m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ztcp: read error `/proc/self/mem': Input/output error"),
              std::string::npos)
        << r.err;
    // Source and destination are the same file; opening it for writing with truncation would have
    // emptied it before it was read.
    r = run_in("ztcp", t.path, {"a", "a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(t / "a"), "data");
    // With more than two names the last one has to be a folder.
    r = run_in("ztcp", t.path, {"a", "a", "notafolder"});
    EXPECT_EQ(r.err, "ztcp: target `notafolder' is not a directory\n");
    fs::create_directories(t / "d");
    // Without -a a folder is left out and not copied.
    r = run_in("ztcp", t.path, {"d", "e"});
    EXPECT_EQ(r.err, "ztcp: omitting directory `d'\n");
    // The missing source comes first, so the copy of a proves that the run continued, while the
    // status still records the failure.
    r = run_in("ztcp", t.path, {"-a", "missing", "a", "d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(t / "d/a"), "data") << "the copy goes on after a failure";
}

TEST(Ztcp, Usage) {
    TempDir t;
    Result r = run_in("ztcp", t.path, {"-a", "only"});
    EXPECT_EQ(r.status, 1);
    // rfind from position 0 tests that the text starts with the usage line.
    EXPECT_EQ(r.err.rfind("Usage: ztcp", 0), 0u);
    EXPECT_NE(r.err.find("\n\t-a\tSame as -dpR\n\t-d,-P\tPreserves links\n"), std::string::npos);
    EXPECT_TRUE(r.err.size() > 2 && r.err.substr(r.err.size() - 2) == "\n\n");
    EXPECT_EQ(run_in("ztcp", t.path, {"-x", "a", "b"}).status, 1);
}

TEST(Ztcp, FullMediumFails) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a small file system of its own";
    TempDir t;
    write_file(t / "big", pattern(300000, 4));
    // The tmpfs is mounted in a mount namespace of its own and vanishes with the shell. That is
    // why err and status are written next to small and not into it. The shell ends with echo, so a
    // failing ztcp does not look like a missing namespace; its own status is read from the file.
    std::string cmd = "cd '" + t.path + "' && mkdir small && unshare -m sh -c 'mount -t tmpfs -o " +
                      "size=64k none small && " + tool_path("ztcp") +
                      " big small/big 2>err; echo $? >status' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(t / "status"))
        GTEST_SKIP() << "no mount namespace here";
    // 300,000 bytes cannot fit into 64 KiB, so the write has to fail and the tool has to notice.
    EXPECT_EQ(read_file(t / "status"), "1\n");
    EXPECT_NE(read_file(t / "err").find("Write Error `small/big': No space left on device"),
              std::string::npos)
        << read_file(t / "err");
}

// nfisplit ------------------------------------------------------------------------------

Bytes be32(uint32_t v) {
    // The lengths in an NFI are stored with the highest byte first.
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
void append(Bytes& to, const Bytes& b) {
    to.insert(to.end(), b.begin(), b.end());
}
// An NFI whose partition blocks have the given lengths, page data from pattern, spare 0xEE.
Bytes make_nfi(uint32_t boot_len, uint32_t root_len, Bytes* boot_data, Bytes* root_data) {
    Bytes body;
    // Two blocks stand before the partitions. Their lengths are no multiple of 528, so the
    // whole-page rule must not be applied to them.
    for (uint32_t len : {64u, 3000u}) {
        append(body, be32(len));
        append(body, pattern(len, len));
    }
    // A null data pointer means that the caller does not need the expected bytes. A length that is
    // no multiple of 528 is accepted, which is how the faulty images are made.
    for (auto [len, data] : {std::pair{boot_len, boot_data}, std::pair{root_len, root_data}}) {
        append(body, be32(len));
        Bytes block = pattern(len, len + 1);
        // A page is 512 data bytes and 16 spare bytes: i = 511 is data, 512 to 527 are spare, 528
        // starts the next page. The data bytes alone are collected as the expected output, so a
        // spare byte that slips through shows as 0xee.
        for (uint32_t i = 0; i < len; ++i)
            if (i % 528 >= 512)
                block[i] = 0xee;
            else if (data)
                data->push_back(block[i]);
        append(body, block);
    }
    // The leading length counts what follows it, not its own four bytes.
    Bytes nfi = be32(static_cast<uint32_t>(body.size()));
    append(nfi, body);
    return nfi;
}

TEST(Nfisplit, WritesThePagesDataBytes) {
    TempDir t;
    Bytes boot, root;
    write_file(t / "img", make_nfi(100 * 528, 37 * 528, &boot, &root));
    // Longer than the 51,200 bytes to be written, so a file that was overwritten but not shortened
    // would show.
    write_file(t / "bootsplit.tmp", Bytes(200000, 1)); // from an earlier run: replaced
    // A link planted under an output's name is replaced, never written through.
    write_file(t / "outside", std::string("kept"));
    fs::create_symlink(t / "outside", t / "rootsplit.tmp");
    Result r = run_in("nfisplit", t.path, {"img"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // 100 pages of 528 bytes hold 100 * 512 = 51,200 data bytes.
    EXPECT_EQ(fs::file_size(t / "bootsplit.tmp"), 51200u);
    EXPECT_EQ(read_bytes(t / "bootsplit.tmp"), boot);
    EXPECT_FALSE(fs::is_symlink(t / "rootsplit.tmp"));
    EXPECT_EQ(read_bytes(t / "rootsplit.tmp"), root);
    EXPECT_EQ(read_file(t / "outside"), "kept");
}

TEST(Nfisplit, EmptyPartitions) {
    TempDir t;
    // A length of zero is a whole number of pages: the run succeeds and both outputs are made,
    // empty.
    write_file(t / "img", make_nfi(0, 0, nullptr, nullptr));
    EXPECT_EQ(run_in("nfisplit", t.path, {"img"}).status, 0);
    EXPECT_EQ(fs::file_size(t / "bootsplit.tmp"), 0u);
    EXPECT_EQ(fs::file_size(t / "rootsplit.tmp"), 0u);
}

struct NfiFault {
    const char* name;
    Bytes image;
    // The message without the "nfisplit: " in front and the line feed behind, which the test adds
    // before comparing all of stderr.
    std::string says;
};

class NfisplitRefuses : public testing::TestWithParam<NfiFault> {};

TEST_P(NfisplitRefuses, BeforeWritingAnything) {
    TempDir t;
    write_file(t / "img", GetParam().image);
    Result r = run_in("nfisplit", t.path, {"img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nfisplit: " + GetParam().says + "\n");
    // Neither output may exist, even when the fault lies in the root block, the last one; so all
    // the lengths are checked before the boot output is opened.
    EXPECT_FALSE(fs::exists(t / "bootsplit.tmp"));
    EXPECT_FALSE(fs::exists(t / "rootsplit.tmp"));
}

// Takes n bytes off the end of a copy; n must not be larger than the image. Cutting 528 + 2 takes
// the root block's single page and half of its 4-byte length.
Bytes cut(Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NfisplitRefuses,
    testing::Values(NfiFault{"BootNotWholePages", make_nfi(100 * 528 + 1, 528, nullptr, nullptr),
                             "the boot partition block is no whole number of 528-byte pages"},
                    NfiFault{"RootNotWholePages", make_nfi(528, 512, nullptr, nullptr),
                             "the root partition block is no whole number of 528-byte pages"},
                    NfiFault{"RootCutShort", cut(make_nfi(528, 10 * 528, nullptr, nullptr), 100),
                             "the image is truncated"},
                    NfiFault{"EndsInALength", cut(make_nfi(528, 528, nullptr, nullptr), 528 + 2),
                             "the image is truncated"},
                    NfiFault{"HeaderOnly", Bytes{0, 0, 0, 9, 0, 0}, "the image is truncated"}),
    [](const testing::TestParamInfo<NfiFault>& i) { return std::string(i.param.name); });

TEST(Nfisplit, UsageAndOpenFailures) {
    TempDir t;
    // No argument, then one too many.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"a", "b"}}) {
        Result r = run_in("nfisplit", t.path, args);
        EXPECT_EQ(r.status, 1);
        // 22 is the length of the usage line with its line feed. The size must be larger, so some
        // other text has to come before it.
        EXPECT_TRUE(r.err.size() > 22 &&
                    r.err.substr(r.err.size() - 22) == "Usage: nfisplit image\n")
            << r.err;
    }
    Result r = run_in("nfisplit", t.path, {"missing"});
    EXPECT_EQ(r.err, "nfisplit: Can't open input image: No such file or directory\n");
    // A FIFO is refused at once rather than waited on.
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
    r = run_in("nfisplit", t.path, {"fifo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nfisplit: Can't open input image: Invalid argument\n");
    write_file(t / "img", make_nfi(528, 528, nullptr, nullptr));
    // A folder under an output's name is not replaced as a file or a link is; the run fails.
    fs::create_directories(t / "bootsplit.tmp");
    r = run_in("nfisplit", t.path, {"img"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nfisplit: Can't open boot output file: File exists\n");
}

// the settings merge -----------------------------------------------------------------------

std::string shipped_keys() {
    // Read from the scripts folder at run time, so the merge cases test the list as it is shipped.
    return read_file(std::string(ZT_ONBOX_SCRIPTS_DIR) + "/SC_data");
}

// The merged configuration: the new one filtered by no key, then the old one by some key.
std::string merge(const std::string& keys, const std::string& new_cfg, const std::string& old_cfg,
                  zsc::KeysStatus* status = nullptr) {
    TempDir t;
    write_file(t / "keys", keys);
    write_file(t / "new", new_cfg);
    write_file(t / "old", old_cfg);
    auto k = std::make_unique<zsc::Keys>();
    int kf = open((t / "keys").c_str(), O_RDONLY);
    // The status goes to the caller and stops nothing here; the filters run even when the list was
    // empty or too large.
    zsc::KeysStatus s = zsc::load_keys(kf, k.get());
    close(kf);
    if (status)
        *status = s;
    int out = open((t / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int n = open((t / "new").c_str(), O_RDONLY);
    int o = open((t / "old").c_str(), O_RDONLY);
    // false passes the lines that no key matches, true those that some key matches. Both calls
    // write through the same descriptor, so the old settings follow the new ones; swapping the
    // calls would change the merged order.
    EXPECT_TRUE(zsc::filter_lines(n, out, *k, false));
    EXPECT_TRUE(zsc::filter_lines(o, out, *k, true));
    close(n);
    close(o);
    close(out);
    return read_file(t / "out");
}

struct MergeCase {
    const char* name;
    std::string keys; // empty: the shipped list
    std::string new_cfg, old_cfg, merged;
};

class SettingsMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(SettingsMerge, Result) {
    const MergeCase& c = GetParam();
    // A case with no keys of its own uses the shipped list, so an empty list cannot be tested
    // here; the KeyList test does that.
    EXPECT_EQ(merge(c.keys.empty() ? shipped_keys() : c.keys, c.new_cfg, c.old_cfg), c.merged);
}

// Longer than a 4096-byte buffer, so a line has to survive being read in pieces.
const std::string kLong(5000, 'x');

// A key matches a line that starts with it. In EmptyKeyMatchesEveryLine the blank line between two
// keys is a key of no characters, so all new lines are dropped and all old ones kept, the blank
// one included. In TwoMatchingKeysWriteOnce both keys match i:/a/b=1, which still appears once. In
// LastLineWithoutLineFeed the missing line feed is added, or the first old line would run on from
// the last new one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsMerge,
    testing::Values(
        MergeCase{"KeyedLineComesFromThePreviousImage", "",
                  "i:/elitedvb/audio/volume=10\ns:/other/key=1\n", "i:/elitedvb/audio/volume=33\n",
                  "s:/other/key=1\ni:/elitedvb/audio/volume=33\n"},
        MergeCase{"KeyEndingInSlashCoversTheSubtree", "", "",
                  "u:/elitedvb/DVB/config/lnbs/0/lofH=10600\nu:/elitedvb/DVB/config/lnb=1\n",
                  "u:/elitedvb/DVB/config/lnbs/0/lofH=10600\n"},
        MergeCase{"KeysCompareAsPrefixes", "", "", "i:/elitedvb/network/nfsserver=1\n",
                  "i:/elitedvb/network/nfsserver=1\n"},
        MergeCase{"TwoMatchingKeysWriteOnce", "i:/a\ni:/a/b", "", "i:/a/b=1\n", "i:/a/b=1\n"},
        MergeCase{"EmptyKeyMatchesEveryLine", "i:/x\n\ni:/y", "i:/q=1\ns:/r=2\n", "i:/z=3\n\n",
                  "i:/z=3\n\n"},
        MergeCase{"AppendedLinesComeLast", "", "",
                  "u:/elitedvb/network/ip=1\ni:/other=2\nu:/elitedvb/network/ip=3\n",
                  "u:/elitedvb/network/ip=1\nu:/elitedvb/network/ip=3\n"},
        MergeCase{"ATabIsPartOfTheValue", "", "s:/other=a\tb\n",
                  "s:/elitedvb/language=de\tfallback\n",
                  "s:/other=a\tb\ns:/elitedvb/language=de\tfallback\n"},
        MergeCase{"LinesOfAnyLength", "", "s:/other=" + kLong + "\n",
                  "s:/elitedvb/timezone=" + kLong + "\n",
                  "s:/other=" + kLong + "\ns:/elitedvb/timezone=" + kLong + "\n"},
        MergeCase{"ACarriageReturnStays", "", "s:/other=1\r\n", "", "s:/other=1\r\n"},
        MergeCase{"LastLineWithoutLineFeed", "", "s:/other=1", "i:/elitedvb/rfmod=3",
                  "s:/other=1\ni:/elitedvb/rfmod=3\n"}),
    [](const testing::TestParamInfo<MergeCase>& i) { return std::string(i.param.name); });

TEST(SettingsMerge, KeyList) {
    zsc::KeysStatus s;
    merge("", "", "", &s);
    EXPECT_EQ(s, zsc::kKeysNone) << "an empty list";
    merge("i:/a\ni:/b\n", "i:/q=1\n", "", &s);
    EXPECT_EQ(s, zsc::kKeysOk);
    // An empty key would match i:/q=1 and drop it from the new settings, so the line's survival
    // shows that none was added.
    EXPECT_EQ(merge("i:/a\ni:/b\n", "i:/q=1\n", ""), "i:/q=1\n")
        << "a line feed after the last key adds no empty key";
    EXPECT_EQ(merge(std::string(5000, 'k'), "", "", &s), "");
    EXPECT_EQ(s, zsc::kKeysTooLarge);
}

TEST(ShippedFiles, KeyListHoldsItsKeys) {
    std::string keys = shipped_keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 40) << "41 keys, none after the last";
    // A carriage return would become part of its key, and the key would then match no line.
    EXPECT_EQ(keys.find('\r'), std::string::npos);
    EXPECT_EQ(keys.rfind("i:/elitedvb/rfmod\n", 0), 0u);
    // 21 is the length of the expected ending, line feed included: the last key is complete and
    // nothing follows it.
    EXPECT_TRUE(keys.size() > 21 && keys.substr(keys.size() - 21) == "\ns:/elitedvb/language");
    // The line feeds on both sides pin the whole key. Without its closing slash it would also
    // match names that merely begin with lnbs.
    EXPECT_NE(keys.find("\nu:/elitedvb/DVB/config/lnbs/\n"), std::string::npos);
}

TEST(ShippedFiles, ScriptsHaveLineFeedsOnly) {
    for (const auto& e : fs::directory_iterator(ZT_ONBOX_SCRIPTS_DIR)) {
        std::string text = read_file(e.path());
        // A carriage return after the #! line would become part of the interpreter's name, and the
        // script would not start.
        EXPECT_EQ(text.find('\r'), std::string::npos) << e.path();
        // The key list is data: it has no #! line and ends without a line feed.
        if (e.path().filename() != "SC_data") {
            EXPECT_EQ(text.rfind("#!", 0), 0u) << e.path();
            EXPECT_EQ(text.back(), '\n') << e.path();
        }
    }
}

} // namespace
