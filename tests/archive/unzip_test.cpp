/*
 * Checks the archive reader on containers laid out byte by byte, so that damage, hostile names and
 * hand-written code streams can be fed to it. Container puts Raw members behind a 52-byte header,
 * while CodeWriter, ImplodeWriter and the writer's own encoder supply compressed data. The Reader
 * fixture extracts into a scratch folder and collects messages and progress values, which pile up
 * over several extractions until a test clears them. Many cases put a sound member after the
 * damaged one, to show that the walk goes on.
 */
#include "crc32.h"
#include "shrink_encoder.h"
#include "test_util.h"
#include "unzip.h"
#include "zip.h"
#include "zip_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace zttest;

namespace {

// A member laid out by hand, as another tool or damage may leave it.
struct Raw {
    std::string name;
    uint16_t method = 0;
    std::vector<uint8_t> data; // as stored in the archive
    // Kept apart from data.size(), so that a test can make the header claim more or less than the
    // data gives.
    uint32_t size = 0;         // uncompressed size in the header
    uint32_t crc = 0;
    uint16_t flags = 0;
    uint16_t date = (46 << 9) | (3 << 5) | 15; // 2026-03-15
    // 12:34:56; the seconds are held in steps of two, so 28 stands for 56.
    uint16_t time = (12 << 11) | (34 << 5) | 28;
};

// Gives a member whose size and CRC fit its data. Tests that need damage change one field
// afterwards and leave the others as they are.
Raw StoredMember(const std::string& name, const std::vector<uint8_t>& content) {
    Raw r;
    r.name = name;
    r.data = content;
    r.size = uint32_t(content.size());
    r.crc = ztarc::Crc32(content.data(), content.size());
    return r;
}

// Builds the whole file in memory: the header, each member's local header, name and data, then the
// directory and the end record. Without the directory the file stops right after the last member's
// data.
std::vector<uint8_t> Container(const std::vector<Raw>& members, bool centralDirectory = true) {
    std::vector<uint8_t> a(52, 0);
    std::memcpy(a.data(), "ZANTROVELLE FBKP", 16);
    std::vector<uint8_t> central;
    for (const Raw& m : members) {
        ztarc::LocalHeader h;
        h.flags = m.flags;
        h.method = m.method;
        h.date = m.date;
        h.time = m.time;
        h.crc = m.crc;
        h.compressedSize = uint32_t(m.data.size());
        h.size = m.size;
        h.nameLength = uint16_t(m.name.size());
        uint8_t lh[30];
        ztarc::Put32(lh, ztarc::kLocalSig);
        h.Store(lh + 4);
        uint8_t ch[46] = {};
        ztarc::Put32(ch, ztarc::kCentralSig);
        // The fields shared with the local header start two bytes later here, behind one more
        // version field. The rest of the 46 bytes stays zero.
        h.Store(ch + 6);
        // Taken before the member is appended to a, so it is the position of its local header,
        // counted from the start of the container with the 52 bytes included.
        ztarc::Put32(ch + 42, uint32_t(a.size()));
        central.insert(central.end(), ch, ch + 46);
        central.insert(central.end(), m.name.begin(), m.name.end());
        a.insert(a.end(), lh, lh + 30);
        a.insert(a.end(), m.name.begin(), m.name.end());
        a.insert(a.end(), m.data.begin(), m.data.end());
    }
    if (centralDirectory) {
        // The directory's start must be noted before the directory itself is appended.
        uint32_t at = uint32_t(a.size());
        a.insert(a.end(), central.begin(), central.end());
        uint8_t end[22] = {};
        ztarc::Put32(end, ztarc::kEndSig);
        // The number of entries is stored twice, for this disk and for the whole archive, which
        // are the same in a single file.
        ztarc::Put16(end + 8, uint16_t(members.size()));
        ztarc::Put16(end + 10, uint16_t(members.size()));
        ztarc::Put32(end + 12, uint32_t(central.size()));
        ztarc::Put32(end + 16, at);
        a.insert(a.end(), end, end + 22);
    }
    return a;
}

// Codes of a Shrink stream, packed least significant bit first.
class CodeWriter {
public:
    CodeWriter& Code(int code, int width = 9) {
        // New bits go above those still waiting. 'a' (0x61) in 9 bits gives the byte 0x61 and
        // leaves one zero bit; 'b' (0x62) then lands one place higher and gives 0xC4, with two
        // bits left.
        acc_ |= uint64_t(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out.push_back(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
        return *this;
    }
    std::vector<uint8_t> Done() {
        // The last byte is filled up with zero bits.
        if (bits_ > 0) {
            out.push_back(uint8_t(acc_));
        }
        bits_ = 0;
        return out;
    }
    std::vector<uint8_t> out;

private:
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// googletest builds a new fixture for each test, so the folder, the reader's settings and both
// lists start fresh. Within one test the same TUnZip object may extract several times and keeps
// its masks and handlers.
class Reader : public ::testing::Test {
protected:
    bool Extract(const std::vector<uint8_t>& container, const std::string& into = "out") {
        WriteFile(dir / "b.ztz", container);
        unzip.ArcName = dir / "b.ztz";
        unzip.ExtrPath = dir / into;
        return unzip.Extract();
    }
    // Lists hidden entries too, so a leftover temporary file would show up. If the folder is
    // missing, the error text of ls comes back as a name, because Run joins standard error.
    std::vector<std::string> Out(const std::string& into = "out") {
        std::vector<std::string> names;
        std::string out;
        zttest::Run("ls -A " + Quote(dir / into), &out);
        for (size_t p = 0; p < out.size();) {
            size_t e = out.find('\n', p);
            names.push_back(out.substr(p, e - p));
            p = e + 1;
        }
        return names;
    }
    void SetUp() override {
        unzip.OnError = [this](TZipComponent*, const std::string& m) { messages.push_back(m); };
        unzip.OnProgress = [this](TZipComponent*, int16_t p) { progress.push_back(p); };
    }

    ScratchDir dir;
    TUnZip unzip;
    std::vector<std::string> messages;
    std::vector<int> progress;
};

TEST_F(Reader, FlashBackupMembersWithTheirTimes) {
    WriteFile(dir / "cimg", RandomBytes(3000, 1));
    WriteFile(dir / "jimg", Text(50000, 2));
    TZip zip;
    zip.HeaderMagic = "ZANTROVELLE FBKP";
    // The files are given in an order other than the sorted one; the listing at the end is sorted
    // by ls.
    zip.Compress(dir / "b.ztz", {dir / "jimg", dir / "cimg"});
    unzip.ArcName = dir / "b.ztz";
    unzip.ExtrPath = dir / "new/folder"; // missing, and without a trailing "/"
    EXPECT_TRUE(unzip.Extract());
    EXPECT_TRUE(messages.empty());
    for (const char* name : {"cimg", "jimg"}) {
        EXPECT_EQ(ReadFile(dir / ("new/folder/" + std::string(name))), ReadFile(dir / name));
        struct stat a {
        }, b{};
        stat((dir / name).c_str(), &a);
        stat((dir / ("new/folder/" + std::string(name))).c_str(), &b);
        EXPECT_LE(std::abs(double(a.st_mtime - b.st_mtime)), 2.0) << name; // two-second steps
    }
    EXPECT_EQ(Out("new/folder"), (std::vector<std::string>{"cimg", "jimg"}));
}

// A missing archive is told by the result alone: false, but no message.
TEST_F(Reader, MissingArchiveGivesNothing) {
    unzip.ArcName = dir / "none.ztz";
    unzip.ExtrPath = dir / "out";
    EXPECT_FALSE(unzip.Extract());
    EXPECT_TRUE(messages.empty());
}

TEST_F(Reader, ReplacesAnExistingFile) {
    mkdir((dir / "out").c_str(), 0755);
    // Longer than the new data, so an overwrite that did not shorten the file would leave a
    // visible tail.
    WriteFile(dir / "out/cimg", std::string("old contents, longer than the new"));
    EXPECT_TRUE(Extract(Container({StoredMember("cimg", {'n', 'e', 'w'})})));
    EXPECT_EQ(ReadFile(dir / "out/cimg"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(Out(), std::vector<std::string>{"cimg"});
}

TEST_F(Reader, NamesThatCouldLeaveTheFolderAreNeverWritten) {
    const std::vector<uint8_t> c = {'x'};
    std::vector<Raw> members;
    // The explicit length 8 keeps the zero byte inside the name; a plain literal would end at it
    // and give the harmless "nul".
    for (std::string name :
         {std::string(""), std::string("."), std::string(".."), std::string("../escape"),
          std::string("sub/cimg"), std::string("..\\escape"), std::string("c:escape"),
          std::string("nul\0byte", 8), std::string("/abs")}) {
        members.push_back(StoredMember(name, c));
    }
    members.push_back(StoredMember("jimg", c));
    unzip.Files = {"*"}; // even a mask that takes every name
    // Refused names are passed over without making the result false.
    EXPECT_TRUE(Extract(Container(members)));
    EXPECT_EQ(Out(), std::vector<std::string>{"jimg"});
    // "../escape" would land beside the out folder, so the folder above is checked as well.
    std::vector<std::string> top = dir.List();
    EXPECT_EQ(top, (std::vector<std::string>{"b.ztz", "out"}));
}

TEST_F(Reader, MasksSelectMembers) {
    unzip.Files = {"c*.*", "*.txt"};
    // "c*.*" takes cimg although it has no dot, and "*.txt" takes notes.TXT whatever its case.
    // Skipping jimg does not count as a failure.
    EXPECT_TRUE(Extract(Container({StoredMember("cimg", {'1'}), StoredMember("jimg", {'2'}),
                                   StoredMember("notes.TXT", {'3'})})));
    EXPECT_EQ(Out(), (std::vector<std::string>{"cimg", "notes.TXT"}));
}

TEST_F(Reader, MemberThatCannotTakeItsNameIsReported) {
    mkdir((dir / "out").c_str(), 0755);
    mkdir((dir / "out/cimg").c_str(), 0755); // a folder in the way
    // The file cannot replace a folder of the same name. That costs one message and a false
    // result, but jimg is still written, and the cimg listed below is the folder itself.
    EXPECT_FALSE(Extract(Container({StoredMember("cimg", {'c'}), StoredMember("jimg", {'j'})})));
    EXPECT_EQ(messages, std::vector<std::string>{"Chyba souboru/cesty/syntaxe"});
    EXPECT_EQ(Out(), (std::vector<std::string>{"cimg", "jimg"}));
    EXPECT_EQ(ReadFile(dir / "out/jimg"), std::vector<uint8_t>{'j'});
}

TEST(IoErrorText, SystemErrorsOntoTheMessageCodes) {
    // The text for ENOENT depends on the second argument: false gives the missing file, true the
    // invalid path. EIO is shown under the fixed number 100, while a code without a text of its
    // own, such as EMFILE, shows its own number.
    EXPECT_EQ(ztarc::IoErrorText(ENOENT, false), "Soubor nebyl nalezen");
    EXPECT_EQ(ztarc::IoErrorText(ENOENT, true), "Cesta není platná/nebyla nalezana");
    EXPECT_EQ(ztarc::IoErrorText(ENOTDIR, false), "Cesta není platná/nebyla nalezana");
    EXPECT_EQ(ztarc::IoErrorText(EACCES, true), "Chyba souboru/cesty/syntaxe");
    EXPECT_EQ(ztarc::IoErrorText(ENOSPC, true), "Disk je plný");
    EXPECT_EQ(ztarc::IoErrorText(EIO, false), "Vstupně/výstupní chyba 100");
    EXPECT_EQ(ztarc::IoErrorText(EMFILE, false),
              "Vstupně/výstupní chyba " + std::to_string(EMFILE));
}

TEST_F(Reader, UnknownMethodIsSkippedAndTheNextExtracted) {
    Raw deflated = StoredMember("first", {1, 2, 3});
    deflated.method = 8;
    // The result is false although the second member comes out, so false does not mean that
    // nothing was extracted.
    EXPECT_FALSE(Extract(Container({deflated, StoredMember("second", {4, 5})})));
    EXPECT_EQ(messages,
              std::vector<std::string>{"Unknown compress method (8) use on first ! Skip next..."});
    EXPECT_EQ(Out(), std::vector<std::string>{"second"});
}

TEST_F(Reader, BadCrcLeavesNothingAndKeepsAnEarlierFile) {
    mkdir((dir / "out").c_str(), 0755);
    WriteFile(dir / "out/cimg", std::string("earlier"));
    Raw m = StoredMember("cimg", {'a', 'b', 'c'});
    // Changed after the CRC was taken, so the header still holds that of "abc" while the data is
    // "aXc".
    m.data[1] = 'X';
    EXPECT_FALSE(Extract(Container({m, StoredMember("jimg", {'j'})})));
    ASSERT_EQ(messages.size(), 1u);
    const uint32_t got = ztarc::Crc32(m.data.data(), 3);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "File %s has bad CRC ! Stored CRC is %X, computed CRC is %X.",
                  (dir / "out/cimg").c_str(), m.crc, got);
    EXPECT_EQ(messages[0], expected);
    // The damaged member must not touch the file already there, and the listing below shows that
    // no partial copy stays behind.
    EXPECT_EQ(ReadFile(dir / "out/cimg"),
              (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_EQ(Out(), (std::vector<std::string>{"cimg", "jimg"}));
}

TEST_F(Reader, EmptyStoredMemberHasNoProgress) {
    // Progress is counted per byte, so an empty member reports none, yet its file is still
    // created.
    EXPECT_TRUE(Extract(Container({StoredMember("empty", {})})));
    EXPECT_EQ(ReadFile(dir / "out/empty").size(), 0u);
    EXPECT_TRUE(progress.empty());
}

// The values of the reader's rule for a member of c compressed bytes: 100 minus the nearest
// integer to (c - k + 1) * 100 / c for the k-th byte.
std::vector<int> ReaderValues(int c) {
    // For c = 3 the quotients are 100, 66.67 and 33.33, rounded to 100, 67 and 33, so the values
    // are 0, 33 and 67. A short member therefore never reports 100.
    return FoldedValues(
        c, c, [c](int k) { return (c - k + 1) * 100; }, true);
}

TEST_F(Reader, ProgressFiresOncePerValue) {
    // 400 bytes: 0 (100 - 100), 0 (99.75), 0 (99.5, the half to the even 100), 1 (99.25), ...
    EXPECT_EQ(ReaderValues(400), ZeroToHundred());
    // One byte gives just 0. With 100 bytes the k-th gives k - 1, so the last value is 99. Larger
    // sizes repeat values, which must then be reported once.
    for (int size : {1, 3, 40, 99, 100, 101, 255, 256, 400, 70000, 300000}) {
        ScratchDir d;
        progress.clear();
        WriteFile(d / "b.ztz", Container({StoredMember("m", RandomBytes(size_t(size), 3)),
                                          StoredMember("n", RandomBytes(size_t(size), 4))}));
        unzip.ArcName = d / "b.ztz";
        unzip.ExtrPath = d / "out";
        EXPECT_TRUE(unzip.Extract()) << size;
        std::vector<int> expected = ReaderValues(size);
        // A copy, because a vector must not insert its own range into itself. For size 1 the whole
        // list is 0, 0: a repeat is dropped within a member, not between two.
        const std::vector<int> second = expected; // each member starts again from 0
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(progress, expected) << size;
    }
}

TEST_F(Reader, EndOfTheWalk) {
    // Without a central directory the walk ends with the file; an end record alone is an
    // empty archive.
    EXPECT_TRUE(Extract(Container({StoredMember("cimg", {'c'})}, false)));
    EXPECT_EQ(Out(), std::vector<std::string>{"cimg"});
    // This container is just the header and the end record, 52 + 22 = 74 bytes; extracting it
    // counts as success.
    EXPECT_TRUE(Extract(Container({}), "empty"));
    EXPECT_TRUE(messages.empty());
}

// Formats the CRC as the reader's message does, in capitals and without leading zeros.
std::string Hex(const std::string& s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X",
                  ztarc::Crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    return buf;
}

TEST_F(Reader, DamagedRecords) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::vector<std::string> messages;
        std::vector<std::string> files;
    };
    const std::string hlava = "Hlava chybí nebo je poškozena u ";
    // Each member takes 30 + 4 + 5 = 39 bytes, so cimg starts at 52 and jimg at 91. The second
    // case keeps 10 bytes of jimg's header; the third keeps its header, its name and 2 of its 5
    // data bytes. A wrong signature is only reported: the rest of that header is still used, and
    // both files come out.
    const Case cases[] = {
        {"signature", [](auto& a) { a[52] = 'Q'; }, {hlava}, {"cimg", "jimg"}},
        {"cut inside a header", [](auto& a) { a.resize(52 + 30 + 4 + 5 + 10); }, {hlava}, {"cimg"}},
        {"cut inside data",
         [](auto& a) { a.resize(52 + 30 + 4 + 5 + 30 + 4 + 2); },
         {"File %s has bad CRC ! Stored CRC is " + Hex("jjjjj") + ", computed CRC is " + Hex("jj") +
          "."},
         {"cimg"}},
    };
    for (const auto& c : cases) {
        ScratchDir d;
        auto a = Container({StoredMember("cimg", {'c', 'c', 'c', 'c', 'c'}),
                            StoredMember("jimg", {'j', 'j', 'j', 'j', 'j'})});
        c.damage(a);
        WriteFile(d / "b.ztz", a);
        messages.clear();
        unzip.ArcName = d / "b.ztz";
        unzip.ExtrPath = d / "out";
        EXPECT_FALSE(unzip.Extract()) << c.what;
        std::vector<std::string> expected = c.messages;
        for (auto& m : expected) {
            // Every case has a new scratch folder, so the paths can be put into the expected texts
            // only here: the archive's after the header message, the output file's in place of %s.
            if (m == hlava) {
                m += d / "b.ztz";
            } else if (auto at = m.find("%s"); at != std::string::npos) {
                m.replace(at, 2, d / "out/jimg");
            }
        }
        EXPECT_EQ(messages, expected) << c.what;
        std::string ls;
        // Joins the names with spaces, which gives the same form as want, with a space after the
        // last name too.
        zttest::Run("ls -A " + Quote(d / "out") + " | tr '\\n' ' '", &ls);
        std::string want;
        for (const auto& f : c.files) {
            want += f + " ";
        }
        EXPECT_EQ(ls, want) << c.what;
    }
}

TEST_F(Reader, LongNameIsCutAndReported) {
    Raw m = StoredMember(std::string(300, 'n'), {'x'});
    // The name is cut to 255 characters and the member is still extracted under it, but the result
    // is false. That "next" is found shows that the walk steps over all 300 bytes of the name.
    EXPECT_FALSE(Extract(Container({m, StoredMember("next", {'y'})})));
    EXPECT_EQ(messages, std::vector<std::string>{"Jméno je chybné !"});
    EXPECT_EQ(Out(), (std::vector<std::string>{"next", std::string(255, 'n')}));
}

TEST_F(Reader, SizesBoundTheOutput) {
    // The header promises 4 GiB; the data runs out after a few bytes.
    Raw big = StoredMember("big", RandomBytes(100, 5));
    big.method = 1;
    big.size = 0xFFFFFFFF;
    // The header promises less than the data holds.
    Raw small = StoredMember("small", RandomBytes(1000, 6));
    // The CRC still covers all 1000 bytes, so output held to 10 bytes cannot match it and the file
    // is not kept.
    small.size = 10;
    EXPECT_FALSE(Extract(Container({big, small, StoredMember("ok", {'k'})})));
    EXPECT_EQ(Out(), std::vector<std::string>{"ok"});
    // Neither refused member may leave anything beside the out folder either.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"b.ztz", "out"}));
}

// A member Shrunk by the writer's encoder.
Raw ShrunkBytes(const std::string& name, const std::vector<uint8_t>& content) {
    Raw r;
    r.name = name;
    r.method = 1;
    // The encoder hands over its output piece by piece, and each piece is appended to the member's
    // data. The stream is complete only after Finish.
    ztarc::ShrinkEncoder enc(
        [&](const uint8_t* p, size_t n) { r.data.insert(r.data.end(), p, p + n); });
    enc.Put(content.data(), content.size());
    enc.Finish();
    r.size = uint32_t(content.size());
    r.crc = ztarc::Crc32(content.data(), content.size());
    return r;
}

// A small hostile container: 16 MiB of one byte repeated Shrink to a few kilobytes. Under a
// size limit the member is stopped at the limit and refused; no file ever grows past it
// (the extraction runs with a file size limit of the same bound, past which a write fails).
TEST_F(Reader, SizeLimitStopsAMemberTheMomentItPassesIt) {
    constexpr uint64_t kLimit = 1 << 20;
    const Raw bomb = ShrunkBytes("cimg", std::vector<uint8_t>(16 << 20, 'z'));
    // Makes sure that the case is what it claims to be: 16 MiB out of fewer than 20000 bytes, more
    // than 800 to 1.
    ASSERT_LT(bomb.data.size(), 20000u);
    // One byte over the limit, the smallest size that must be refused.
    Raw stored = StoredMember("cimg", RandomBytes(kLimit + 1, 7));
    Raw lying = bomb; // claims a small size: its own size bounds it
    lying.size = 1000;
    struct Case {
        const char* what;
        Raw member;
        std::vector<std::string> messages; // %s: the member's path
        std::vector<std::string> files;
    };
    // The limit itself is allowed: the last case holds exactly 1048576 bytes and comes out whole.
    // The lying member is stopped by its own claimed size before the limit matters, so it fails on
    // the CRC instead.
    const Case cases[] = {
        {"Shrunk beyond the limit",
         bomb,
         {"cimg: larger than 1048576 bytes, not extracted"},
         {"jimg"}},
        {"Stored beyond the limit",
         stored,
         {"cimg: larger than 1048576 bytes, not extracted"},
         {"jimg"}},
        {"claims less than it holds", lying, {"bad CRC"}, {"jimg"}},
        {"within the limit",
         ShrunkBytes("cimg", std::vector<uint8_t>(kLimit, 'z')),
         {},
         {"cimg", "jimg"}},
    };
    for (const auto& c : cases) {
        ScratchDir d;
        // Written by the parent, outside the file size limit: the container with the stored member
        // is itself larger than 1 MiB, and the child could not write it.
        WriteFile(d / "b.ztz", Container({c.member, StoredMember("jimg", {'j'})}));
        const std::string report = InChild([&] {
            // By default this signal ends the process when a write passes the limit; ignored, it
            // lets the write fail with an error that the reader has to handle.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit most = {kLimit, kLimit};
            // The hard limit is lowered too, and an ordinary process cannot raise it again, which
            // is why this runs in a child.
            setrlimit(RLIMIT_FSIZE, &most);
            TUnZip u;
            u.ArcName = d / "b.ztz";
            u.ExtrPath = d / "out";
            u.SizeLimit = [](const std::string&) -> uint64_t { return 1 << 20; };
            std::string lines;
            u.OnError = [&](TZipComponent*, const std::string& m) { lines += m + "\n"; };
            // The result travels in the same text as the messages, since the report is all that
            // comes back from the child.
            lines += u.Extract() ? "whole\n" : "not whole\n";
            return lines;
        });
        std::string expected;
        for (const auto& m : c.messages) {
            expected += m + "\n";
        }
        expected += c.messages.empty() ? "whole\n" : "not whole\n";
        // "bad CRC" only marks the case: the real message also holds a path and two CRC values, so
        // its beginning and its key words are checked instead of the whole text.
        if (c.messages == std::vector<std::string>{"bad CRC"}) {
            EXPECT_EQ(report.rfind("File ", 0), 0u) << c.what << ": " << report;
            EXPECT_NE(report.find("has bad CRC"), std::string::npos) << c.what << ": " << report;
        } else {
            EXPECT_EQ(report, expected) << c.what;
        }
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(d / "out")) {
            files.push_back(e.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files) << c.what;
    }
}

// content supplies only the size and the CRC that the header claims; the codes are not checked
// against it. Cases that must fail may therefore pass a filler such as "x".
Raw ShrunkMember(const std::string& name, const std::vector<uint8_t>& codes,
                 const std::string& content) {
    Raw r;
    r.name = name;
    r.method = 1;
    r.data = codes;
    r.size = uint32_t(content.size());
    r.crc = ztarc::Crc32(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    return r;
}

TEST_F(Reader, ShrinkStreamsByHand) {
    struct Case {
        const char* what;
        std::vector<uint8_t> codes;
        std::string content;
        std::string message; // empty: none
        bool kept;
    };
    // In the partial clear case 257 is "ab" after the first two codes. The clear frees it, as no
    // other string builds on it, and reading 'c' gives 257 to "bc". The output is a, b, c, bc.
    const Case cases[] = {
        // 257 = "ab" and 258 = "ba" come from the codes read; 259 is not known yet: it is
        // the one being added, "ab" followed by its own first byte.
        {"strings and a code not yet known",
         CodeWriter().Code('a').Code('b').Code(257).Code(259).Done(), "abababa", "", true},
        {"widening", CodeWriter().Code('a').Code(256).Code(1).Code('b', 10).Code(257, 10).Done(),
         "abab", "", true},
        {"partial clear hands out the freed codes again",
         CodeWriter().Code('a').Code('b').Code(256).Code(2).Code('c').Code(257).Done(), "abcbc", "",
         true},
        {"unknown value after 256 is ignored",
         CodeWriter().Code('a').Code(256).Code(7).Code('b').Done(), "ab",
         "Kód špatně navazuje ! Pokračujem...", true},
        {"code neither known nor next", CodeWriter().Code('a').Code('b').Code(300).Done(), "abx",
         "Kód se jeví chybný !", false},
        {"first code not a byte", CodeWriter().Code(257).Done(), "x", "Kód se jeví chybný !",
         false},
        // 257 = "ab" is cleared while it is the previous code; the next string, 257 again,
        // then names itself as its prefix.
        {"prefix cycle",
         CodeWriter().Code('a').Code('b').Code(257).Code(256).Code(2).Code('a').Code(257).Done(),
         "ababa", "Promiňte, přetekl mi zásobník (8192)!", false},
    };
    for (const auto& c : cases) {
        ScratchDir d;
        WriteFile(d / "b.ztz",
                  Container({ShrunkMember("m", c.codes, c.content), StoredMember("next", {'n'})}));
        messages.clear();
        unzip.ArcName = d / "b.ztz";
        unzip.ExtrPath = d / "out";
        const bool whole = unzip.Extract();
        // A message alone makes the result false, even when the file is kept: the unknown value
        // after 256 is reported, yet the member comes out complete.
        EXPECT_EQ(whole, c.message.empty() && c.kept) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty()) << c.what << ": " << messages.front();
        } else {
            ASSERT_FALSE(messages.empty()) << c.what;
            // Only the first message is compared, as a refused member may be followed by further
            // ones.
            EXPECT_EQ(messages[0], c.message) << c.what;
        }
        EXPECT_EQ(FileExists(d / "out/m"), c.kept) << c.what;
        if (c.kept) {
            auto got = ReadFile(d / "out/m");
            EXPECT_EQ(std::string(got.begin(), got.end()), c.content) << c.what;
        }
        EXPECT_TRUE(FileExists(d / "out/next")) << c.what; // the walk goes on
    }
}

// Bits of an Implode stream: plain values least significant bit first, tree codes most
// significant bit first.
class ImplodeWriter {
public:
    // Writes the tree descriptions that must stand before any data: the literal tree if there is
    // one, then two trees of 64 symbols. These two are identical, so Copy can use the same codes
    // for distances and lengths. The shortest copy is 3 bytes with a literal tree and 2 without.
    ImplodeWriter(bool bigWindow, bool literalTree)
        : big_(bigWindow), lit_(literalTree), minLength_(literalTree ? 3 : 2) {
        // Trees of equal lengths: every code of 8 bits (literals) or 6 bits; the symbol s of
        // n gets the code n - 1 - s.
        if (lit_) {
            // The first byte is the number of description bytes less one. Each of the 16 bytes
            // that follow describes 16 codes of 8 bits, which makes 256 literals.
            Bits(15, 8);
            for (int k = 0; k < 16; ++k) {
                Bits(0xF7, 8);
            }
        }
        for (int tree = 0; tree < 2; ++tree) {
            Bits(3, 8);
            for (int k = 0; k < 4; ++k) {
                // Four bytes of 16 codes each, all of 6 bits, describe the 64 symbols.
                Bits(0xF5, 8);
            }
        }
    }
    void Literal(uint8_t c) {
        Bits(1, 1);
        if (lit_) {
            // By the rule above, symbol c of 256 has the code 255 - c.
            Code(255 - c, 8);
        } else {
            Bits(c, 8);
        }
        expected.push_back(c);
    }
    // Writes a copy and repeats it on expected, so the test needs no decoder of its own. The
    // distance may be up to 4096, or 8192 with the big window; the length must be at least
    // minLength_.
    void Copy(int distance, int length) {
        const int low = big_ ? 7 : 6;
        Bits(0, 1);
        Bits((distance - 1) & ((1 << low) - 1), low);
        // The distance less one is split into plain low bits and a tree symbol. 8000 in the big
        // window gives 7999 = 62 * 128 + 63, so the low bits hold 63 and the symbol is 62.
        Code(63 - ((distance - 1) >> low), 6);
        int l = length - minLength_;
        Code(63 - std::min(l, 63), 6);
        // Symbol 63 announces one more byte. A length of 76 without a literal tree gives l = 74,
        // sent as 63 and then 11; with the tree l is 73 and the byte is 10.
        if (l >= 63) {
            Bits(l - 63, 8);
        }
        for (int k = 0; k < length; ++k) {
            size_t at = expected.size();
            // Reads from expected while it grows, so a copy longer than its distance repeats bytes
            // it has just added. Positions before the start count as zero.
            expected.push_back(at >= size_t(distance) ? expected[at - distance] : 0);
        }
    }
    std::vector<uint8_t> Done() {
        if (n_ > 0) {
            out.push_back(uint8_t(acc_));
        }
        return out;
    }
    std::vector<uint8_t> out, expected;

private:
    void Bits(uint32_t v, int n) {
        for (int k = 0; k < n; ++k) {
            acc_ |= ((v >> k) & 1) << n_;
            if (++n_ == 8) {
                out.push_back(uint8_t(acc_));
                acc_ = 0;
                n_ = 0;
            }
        }
    }
    void Code(uint32_t code, int length) {
        for (int k = length - 1; k >= 0; --k) {
            // Bits alone would send the lowest bit first, so the code is passed one bit at a time
            // from the top.
            Bits((code >> k) & 1, 1);
        }
    }
    bool big_, lit_;
    int minLength_;
    uint32_t acc_ = 0;
    int n_ = 0;
};

TEST_F(Reader, ImplodeWithEachFlagCombination) {
    for (uint16_t flags : {0, 2, 4, 6}) {
        // Flag 2 selects the big window and flag 4 the literal tree, so the four values cover all
        // combinations.
        ImplodeWriter w(flags & 2, flags & 4);
        for (char c : std::string("abc")) {
            w.Literal(uint8_t(c));
        }
        w.Copy(3, 20); // overlapping copy
        w.Literal(0xE9);
        w.Copy(flags & 2 ? 8000 : 4000, 4); // before the start of the output: zeros
        w.Copy(2, 3 + 63 + 10);             // a length with its extra byte
        w.Literal('z');
        Raw m;
        m.name = "m";
        m.method = 6;
        m.flags = flags;
        m.data = w.Done();
        m.size = uint32_t(w.expected.size());
        m.crc = ztarc::Crc32(w.expected.data(), w.expected.size());
        ScratchDir d;
        WriteFile(d / "b.ztz", Container({m}));
        messages.clear();
        unzip.ArcName = d / "b.ztz";
        unzip.ExtrPath = d / "out";
        EXPECT_TRUE(unzip.Extract()) << flags;
        EXPECT_TRUE(messages.empty()) << flags << ": " << messages.front();
        if (FileExists(d / "out/m")) {
            EXPECT_EQ(ReadFile(d / "out/m"), w.expected) << flags;
        }
    }
}

TEST_F(Reader, DamagedImplodeAndReduce) {
    // Tree descriptions: 64 codes of one bit overlap; 64 codes of seven bits leave every
    // code that starts with a 1 bit without a symbol.
    const std::vector<uint8_t> overlap = {3, 0xF0, 0xF0, 0xF0, 0xF0};
    const std::vector<uint8_t> half = {3, 0xF6, 0xF6, 0xF6, 0xF6};
    struct Case {
        const char* what;
        uint16_t method, flags;
        std::vector<uint8_t> data;
        std::string message;
    };
    // The first tree is already invalid, so the sound length of this data does not help.
    std::vector<uint8_t> badTree = overlap;
    badTree.insert(badTree.end(), half.begin(), half.end());
    std::vector<uint8_t> noSymbol = half;
    noSymbol.insert(noSymbol.end(), half.begin(), half.end());
    noSymbol.push_back(0xFE); // a copy (0), six low distance bits, then 1 for the tree
    noSymbol.push_back(0xFF);
    std::vector<uint8_t> followers(200, 0xFF); // a count of 63 followers
    // In the short description, 0 announces one byte, and 0x10 describes only 2 codes where the
    // tree needs 64. The last case has no text of its own to check, only the CRC message.
    const Case cases[] = {
        {"overlapping tree", 6, 0, badTree, "Chybný dekódovací strom !"},
        {"short tree description", 6, 0, {0, 0x10}, "Chybný dekódovací strom !"},
        {"code without a symbol", 6, 0, noSymbol, "Úplně chybné kódování !"},
        {"follower set above 32", 2, 0, followers, ""},
    };
    for (const auto& c : cases) {
        ScratchDir d;
        // Size and CRC stay those of "xyz" while the data is replaced, so whatever the decoder
        // gives before it stops fails the CRC check.
        Raw m = StoredMember("m", {'x', 'y', 'z'});
        m.method = c.method;
        m.flags = c.flags;
        m.data = c.data;
        WriteFile(d / "b.ztz", Container({m, StoredMember("next", {'n'})}));
        messages.clear();
        unzip.ArcName = d / "b.ztz";
        unzip.ExtrPath = d / "out";
        EXPECT_FALSE(unzip.Extract()) << c.what;
        ASSERT_FALSE(messages.empty()) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(messages[0], c.message) << c.what;
        }
        EXPECT_EQ(messages.back().rfind("File ", 0), 0u) << c.what; // the CRC check follows
        EXPECT_FALSE(FileExists(d / "out/m")) << c.what;
        EXPECT_TRUE(FileExists(d / "out/next")) << c.what;
    }
}

} // namespace
