/*
 * Runs TZip on files in scratch folders and checks the container it writes, the progress values
 * and messages it raises, and what is left on disk when it fails. Recorder wraps a writer and
 * collects what its callbacks deliver, while Directory parses the finished container and checks
 * its structure before handing back the members. A container here is a 52-byte header followed by
 * a ZIP layout: local headers with data, the central directory and the end record. The failure
 * tests also list the folder afterwards, so a stray temporary file or a damaged earlier archive
 * shows up.
 */
#include "test_util.h"
#include "zip.h"
#include "zip_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zttest;
using ztarc::Get16;
using ztarc::Get32;

namespace {

// A writer whose messages and progress values are recorded.
struct Recorder {
    TZip zip;
    std::vector<std::string> messages;
    std::vector<int> progress;
    // Both callbacks hold this, so a Recorder must stay where it was built. A test that needs
    // other behaviour replaces a callback afterwards, as the half-way failure does with
    // OnProgress.
    Recorder() {
        zip.Overwrite = true;
        zip.HeaderMagic = "ZANTROVELLE FBKP";
        zip.OnError = [this](TZipComponent*, const std::string& m) { messages.push_back(m); };
        zip.OnProgress = [this](TZipComponent*, int16_t p) { progress.push_back(p); };
    }
};

// One central directory record. The offset counts from the start of the file, so the 52-byte
// header is included in it.
struct Entry {
    std::string name;
    uint16_t method;
    uint32_t crc, csize, size, offset;
};

// The members as the central directory lists them, after checking that the end record, the
// central directory and the local headers agree.
std::vector<Entry> Directory(const std::vector<uint8_t>& a) {
    std::vector<Entry> out;
    EXPECT_GE(a.size(), 52u + 22u);
    // The end record is looked for at a fixed 22 bytes from the end, which holds only while the
    // archive carries no trailing comment.
    const uint8_t* end = a.data() + a.size() - 22;
    EXPECT_EQ(Get32(end), 0x06054B50u);
    uint16_t count = Get16(end + 10);
    EXPECT_EQ(Get16(end + 8), count);
    uint32_t cdSize = Get32(end + 12), cdOffset = Get32(end + 16);
    // The central directory must run right up to the end record, with nothing between them.
    EXPECT_EQ(cdOffset + cdSize, a.size() - 22);
    size_t p = cdOffset;
    // The first local header follows the container header: 16 bytes of magic, 32 of label and 4 of
    // value.
    uint32_t expectedLocal = 52;
    for (int k = 0; k < count; ++k) {
        const uint8_t* c = a.data() + p;
        EXPECT_EQ(Get32(c), 0x02014B50u);
        EXPECT_EQ(Get16(c + 4), 10);
        EXPECT_EQ(Get32(c + 38), 0x20u);
        Entry e;
        e.method = Get16(c + 10);
        e.crc = Get32(c + 16);
        e.csize = Get32(c + 20);
        e.size = Get32(c + 24);
        uint16_t n = Get16(c + 28);
        e.offset = Get32(c + 42);
        e.name.assign(reinterpret_cast<const char*>(c + 46), n);
        EXPECT_EQ(e.offset, expectedLocal);
        const uint8_t* l = a.data() + e.offset;
        EXPECT_EQ(Get32(l), 0x04034B50u);
        // Bytes 4 to 29 of the local header repeat bytes 6 to 31 of the central record: version
        // needed, flags, method, time, date, CRC, both sizes and the name and extra lengths. The
        // local header must therefore already hold the final CRC and sizes.
        EXPECT_EQ(0, std::memcmp(l + 4, c + 6, 26)) << e.name;
        // Members lie back to back. A stored member of 5000 bytes named imgbkp at offset 52 puts
        // the next header at 52 + 30 + 6 + 5000 = 5088.
        expectedLocal = e.offset + 30 + n + e.csize;
        out.push_back(e);
        // Stepping by 46 + n relies on records without extra field or comment.
        p += 46 + n;
    }
    // After the last member the running offset must meet the central directory, so no gap or
    // leftover data is accepted there either.
    EXPECT_EQ(expectedLocal, cdOffset);
    return out;
}

TEST(TZip, HeaderFieldsAndLayoutOfOneStoredMember) {
    ScratchDir d;
    const auto data = RandomBytes(5000, 1);
    WriteFile(d / "imgbkp", data);
    Recorder r;
    r.zip.HeaderMagic = "ZNTRVL OE01 MBKP";
    r.zip.HeaderLabel = "My-Image";
    r.zip.HeaderValue = 0x01020304;
    r.zip.Compress(d / "b.ztz", {d / "imgbkp"});
    const auto a = ReadFile(d / "b.ztz");
    EXPECT_EQ(std::string(a.begin(), a.begin() + 16), "ZNTRVL OE01 MBKP");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 16)), "My-Image");
    // The label takes 8 of its 32 bytes; the rest, up to offset 48, must be zero.
    for (int k = 16 + 8; k < 48; ++k) {
        EXPECT_EQ(a[k], 0) << k;
    }
    // The value is stored low byte first, so 0x01020304 begins with 4 and ends with 1.
    EXPECT_EQ(a[48], 4);
    EXPECT_EQ(a[51], 1);
    EXPECT_EQ(a.size(), 52u + 30 + 6 + data.size() + 46 + 6 + 22);
    auto dir = Directory(a);
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir[0].method, 0); // random bytes do not shrink
    EXPECT_EQ(dir[0].csize, data.size());
    // The data begins 36 bytes into the member: 30 of local header and 6 of name.
    EXPECT_EQ(0, std::memcmp(a.data() + 52 + 36, data.data(), data.size()));
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(d.List(), (std::vector<std::string>{"b.ztz", "imgbkp"})); // no temporary left
}

// The label field has 32 bytes and keeps one for the terminating zero. A 32nd L would let the
// string read here run on into the value at offset 48.
TEST(TZip, LabelIsCutToThirtyOneBytes) {
    ScratchDir d;
    WriteFile(d / "m", std::string("x"));
    Recorder r;
    r.zip.HeaderLabel = std::string(40, 'L');
    r.zip.Compress(d / "b.ztz", {d / "m"});
    const auto a = ReadFile(d / "b.ztz");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 16)), std::string(31, 'L'));
}

// The files are passed as one, empty and come back in name order. The CRC of no data is 0.
TEST(TZip, SmallMembersAreStoredAndTheirProgress) {
    ScratchDir d;
    WriteFile(d / "empty", std::string());
    WriteFile(d / "one", std::string("A"));
    Recorder r;
    r.zip.Compress(d / "b.ztz", {d / "one", d / "empty"});
    auto dir = Directory(ReadFile(d / "b.ztz"));
    ASSERT_EQ(dir.size(), 2u);
    EXPECT_EQ(dir[0].name, "empty");
    EXPECT_EQ(dir[0].method, 0);
    EXPECT_EQ(dir[0].size, 0u);
    EXPECT_EQ(dir[0].crc, 0u);
    EXPECT_EQ(dir[1].name, "one");
    EXPECT_EQ(dir[1].method, 0);
    EXPECT_EQ(dir[1].crc, 0xD3D99E8Bu);
    // One byte of one member: (1 + 1) * 100 / 1; nothing for the empty one.
    EXPECT_EQ(r.progress, std::vector<int>{200});
}

// The values of the writer's rule for a member of s bytes: the nearest integer to
// (n + 1) * 100 / s for the n-th byte.
std::vector<int> WriterValues(int s) {
    // The n + 1 overshoots, so small members end above 100: three bytes give 200 / 3, 300 / 3 and
    // 400 / 3, that is 67, 100 and 133.
    return FoldedValues(
        s, s, [](int n) { return (n + 1) * 100; }, false);
}

TEST(TZip, ProgressFiresOncePerValue) {
    // 1000 bytes: 0 (200 / 1000), ... 0 (0.5, the half to 0), 1 (0.6), ..., 100.
    EXPECT_EQ(WriterValues(1000), ZeroToHundred());
    // Shrunk and stored members, some stored only after Shrink was given up early.
    for (int size : {2, 3, 40, 150, 255, 256, 1000, 70000, 300000}) {
        // The expected values depend on the size alone, so neither the chosen method nor a Shrink
        // attempt given up part way may show in the progress.
        for (bool random : {false, true}) {
            ScratchDir d;
            WriteFile(d / "t", random ? RandomBytes(size_t(size), 3) : Text(size_t(size), 3));
            WriteFile(d / "u", random ? RandomBytes(size_t(size), 4) : Text(size_t(size), 4));
            Recorder r;
            r.zip.Compress(d / "b.ztz", {d / "t", d / "u"});
            std::vector<int> expected = WriterValues(size);
            const std::vector<int> second = expected; // each member starts again
            expected.insert(expected.end(), second.begin(), second.end());
            EXPECT_EQ(r.progress, expected) << size << (random ? " random" : " text");
        }
    }
}

// Member names are the last path component, so jimg and other/jimg collide although they are
// different files. The sizes tell them apart: 3000 bytes against the 5 of the later one.
TEST(TZip, MembersInNameOrderAndTheLaterOfTwoNames) {
    ScratchDir d;
    mkdir((d / "other").c_str(), 0755);
    WriteFile(d / "jimg", Text(3000, 1));
    WriteFile(d / "cimg", Text(4000, 2));
    WriteFile(d / "cimga", std::string("ab"));
    WriteFile(d / "other/jimg", std::string("later"));
    Recorder r;
    r.zip.Compress(d / "b.ztz", {d / "jimg", d / "cimga", d / "cimg", d / "other/jimg"});
    auto dir = Directory(ReadFile(d / "b.ztz"));
    ASSERT_EQ(dir.size(), 3u);
    EXPECT_EQ(dir[0].name, "cimg");
    // Method 1 is Shrink in the ZIP format, 0 is Stored.
    EXPECT_EQ(dir[0].method, 1);
    EXPECT_EQ(dir[1].name, "cimga"); // a name that begins another comes first
    EXPECT_EQ(dir[2].name, "jimg");
    EXPECT_EQ(dir[2].size, 5u); // the later file's
}

// Both rejected names share the target's beginning, backup, and its ending, ztz in either case;
// what stands between the dots does not save them.
TEST(TZip, LeavesOutTheArchiveAndNamesLikeIt) {
    ScratchDir d;
    WriteFile(d / "backup.old.ztz", std::string("previous"));
    WriteFile(d / "backup.2024.ZTZ", std::string("same but for the middle and case"));
    WriteFile(d / "cimg", std::string("data"));
    Recorder r;
    r.zip.Compress(d / "backup.ztz", {d / "backup.old.ztz", d / "backup.2024.ZTZ", d / "cimg"});
    auto dir = Directory(ReadFile(d / "backup.ztz"));
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir[0].name, "cimg");
}

struct RefusalCase {
    const char* what;
    bool overwrite;
    std::vector<std::string> files; // relative to the scratch folder
    // %A stands for the full archive path, which is known only once the scratch folder exists.
    std::string message;
};

TEST(TZip, RefusalsLeaveAnEarlierArchive) {
    const RefusalCase cases[] = {
        {"no overwrite", false, {"m"}, "No overwite rights for file %A!"},
        {"empty list", true, {}, "No files for compress !"},
        {"no file exists", true, {"gone", "sub"}, "Nejsou žádné soubory k smrsknutí !"},
    };
    for (const auto& c : cases) {
        ScratchDir d;
        // The third case lists this folder, so a directory must not count as an existing file.
        mkdir((d / "sub").c_str(), 0755);
        WriteFile(d / "m", std::string("member"));
        WriteFile(d / "b.ztz", std::string("earlier backup"));
        Recorder r;
        r.zip.Overwrite = c.overwrite;
        std::vector<std::string> files;
        for (const auto& f : c.files) {
            files.push_back(d / f);
        }
        // A plain try block instead of EXPECT_THROW, because Reported has to be read from the
        // caught exception.
        try {
            r.zip.Compress(d / "b.ztz", files);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const EArchiveError& e) {
            EXPECT_TRUE(e.Reported) << c.what;
        }
        std::string expected = c.message;
        if (auto at = expected.find("%A"); at != std::string::npos) {
            expected.replace(at, 2, d / "b.ztz");
        }
        // Exactly one message per refusal: the error reaches OnError once, and the exception comes
        // marked as reported.
        EXPECT_EQ(r.messages, std::vector<std::string>{expected}) << c.what;
        auto kept = ReadFile(d / "b.ztz");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier backup") << c.what;
        EXPECT_EQ(d.List(), (std::vector<std::string>{"b.ztz", "m", "sub"})) << c.what;
    }
}

TEST(TZip, FailureHalfWayKeepsTheEarlierArchiveAndLeavesNoPart) {
    ScratchDir d;
    WriteFile(d / "cimg", Text(200000, 4));
    WriteFile(d / "b.ztz", std::string("earlier backup"));
    Recorder r;
    // Throwing from the callback stops the writer in the middle of a member, when part of the
    // output has been produced. The exception must come out of Compress, and the cleanup must
    // happen on the way.
    r.zip.OnProgress = [&](TZipComponent*, int16_t p) {
        if (p == 50) {
            throw std::runtime_error("disk gone");
        }
    };
    EXPECT_THROW(r.zip.Compress(d / "b.ztz", {d / "cimg"}), std::runtime_error);
    auto kept = ReadFile(d / "b.ztz");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier backup");
    EXPECT_EQ(d.List(), (std::vector<std::string>{"b.ztz", "cimg"}));
}

// Runs the writer in a child process that holds no permission override, so that a file of
// mode 0 cannot be opened even when the tests run as root. Returns the messages raised, and
// "thrown" when Compress ended with EArchiveError.
std::vector<std::string> CompressWithoutOverride(const std::string& arc,
                                                 const std::vector<std::string>& files) {
    // The child's Recorder is out of the parent's reach, so the result travels back as text, one
    // line per item.
    const std::string report = InChild([&] {
        // Without the two override rights root is bound by the permission bits like anyone.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface splits the capability bits over two structures; both rights
        // cleared below lie in the first. The current sets are read first so that the other rights
        // stay as they are.
        __user_cap_data_struct data[2]{};
        syscall(SYS_capget, &header, data);
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // This line matches no expected result, so a failed capset fails the test instead of
        // letting it run with the override still in place.
        if (syscall(SYS_capset, &header, data) != 0) {
            return std::string("capset failed\n");
        }
        Recorder r;
        std::string lines;
        try {
            r.zip.Compress(arc, files);
        } catch (const EArchiveError&) {
            // Assigned before the messages are appended, so thrown is the first line even though
            // the messages were raised earlier.
            lines = "thrown\n";
        }
        for (const auto& m : r.messages) {
            lines += m + "\n";
        }
        return lines;
    });
    std::vector<std::string> lines;
    // Each line must end in a newline to be counted; text after the last one would be dropped.
    for (size_t p = 0, e; (e = report.find('\n', p)) != std::string::npos; p = e + 1) {
        lines.push_back(report.substr(p, e - p));
    }
    return lines;
}

// cimg can be read and comes first in name order, yet no archive may remain. The message speaks of
// skipping, but the expected outcome is that the whole run fails.
TEST(TZip, UnreadableMemberFailsTheWholeArchive) {
    ScratchDir d;
    WriteFile(d / "cimg", std::string("c"));
    WriteFile(d / "jimg", std::string("j"));
    chmod((d / "jimg").c_str(), 0);
    EXPECT_EQ(CompressWithoutOverride(d / "b.ztz", {d / "cimg", d / "jimg"}),
              (std::vector<std::string>{"thrown", "Nejde otevřít jimg.  Překračuji ..."}));
    EXPECT_EQ(d.List(), (std::vector<std::string>{"cimg", "jimg"}));
}

TEST(TZip, MemberOfTwoGibibytesFailsTheArchive) {
    ScratchDir d;
    WriteFile(d / "cimg", std::string("c"));
    WriteFile(d / "b.ztz", std::string("earlier backup"));
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer can hold.
    ASSERT_EQ(truncate((d / "cimg").c_str(), 0x80000000LL), 0); // sparse: no disk used
    Recorder r;
    EXPECT_THROW(r.zip.Compress(d / "b.ztz", {d / "cimg"}), EArchiveError);
    auto kept = ReadFile(d / "b.ztz");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier backup");
    EXPECT_EQ(d.List(), (std::vector<std::string>{"b.ztz", "cimg"}));
}

// The member exists, so the missing folder of the target is what causes the failure.
TEST(TZip, MissingTargetFolder) {
    ScratchDir d;
    WriteFile(d / "m", std::string("x"));
    Recorder r;
    EXPECT_THROW(r.zip.Compress(d / "no/b.ztz", {d / "m"}), EArchiveError);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Assignfile fallito!"});
}

TEST(TZip, DefaultHandlerGetsMessagesWithoutOnError) {
    std::vector<std::string> seen;
    SetDefaultArchiveMessageHandler([&](const std::string& m) { seen.push_back(m); });
    TZip zip;
    // The target folder does not exist either, but the message expected is the one for the empty
    // list, so that check comes first.
    EXPECT_THROW(zip.Compress("/nonexistent/b.ztz", {}), EArchiveError);
    // The handler refers to the local list, so it must be removed before the test returns.
    SetDefaultArchiveMessageHandler(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"No files for compress !"});
}

} // namespace
