// Containers written here must be read by the standard ZIP tools, which honour the 52-byte
// header as a leading stub.
#include "test_util.h"
#include "unzip.h"
#include "zip.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zttest;

namespace {

// The sizes are compared first, so memcmp never reads past the end of the shorter one.
bool SameBytes(const std::string& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), b.size()) == 0;
}

// Each test packs members with TZip, then has both the outside tools and TUnZip read the same
// container back. The member list serves as input and as expected result.
class Oracle : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test has to ask for the tools
        // itself.
        if (!HaveTool("unzip") || !HaveTool("7zz")) {
            GTEST_SKIP() << "unzip or 7zz is not installed (scripts/install-deps.sh installs them)";
        }
    }

    // Writes the members into the scratch folder and packs them.
    std::string Pack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
        std::vector<std::string> files;
        for (const auto& [name, data] : members) {
            WriteFile(dir / name, data);
            // Full paths go in, but the checks ask for the bare names, so the container must store
            // the members without their folder.
            files.push_back(dir / name);
        }
        TZip zip;
        zip.Overwrite = true;
        zip.HeaderMagic = "ZANTROVELLE FBKP";
        std::vector<std::string> messages;
        zip.OnError = [&](TZipComponent*, const std::string& m) { messages.push_back(m); };
        zip.Compress(dir / "backup.ztz", files);
        // ASSERT cannot be used here: it returns without a value, and this function returns a
        // string.
        EXPECT_TRUE(messages.empty());
        return dir / "backup.ztz";
    }

    void ExpectToolsReadBack(const std::string& arc,
                             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& m) {
        std::string out;
        EXPECT_EQ(zttest::Run("unzip -t " + Quote(arc), &out), 0) << out;
        // Run joins standard error by default, so warnings land in out as well. unzip reports
        // extra bytes when the stored offsets do not count the leading header.
        EXPECT_EQ(out.find("extra bytes"), std::string::npos) << out;
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
        EXPECT_EQ(zttest::Run("7zz t " + Quote(arc), &out), 0) << out;
        EXPECT_NE(out.find("Embedded Stub Size = 52"), std::string::npos) << out;
        EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
        for (const auto& [name, data] : m) {
            // Standard error is kept apart here, as a message mixed into the output would spoil
            // the byte comparison.
            EXPECT_EQ(zttest::Run("unzip -p " + Quote(arc) + " " + Quote(name), &out, false), 0);
            EXPECT_TRUE(SameBytes(out, data)) << "unzip -p " << name;
            EXPECT_EQ(zttest::Run("7zz e -so " + Quote(arc) + " " + Quote(name), &out, false), 0);
            EXPECT_TRUE(SameBytes(out, data)) << "7zz e -so " << name;
        }
    }

    // Extracts with TUnZip into a folder of its own and compares.
    void ExpectReaderReadsBack(const std::string& arc,
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& m) {
        TUnZip unzip;
        unzip.ArcName = arc;
        unzip.ExtrPath = dir / "out";
        std::vector<std::string> messages;
        unzip.OnError = [&](TZipComponent*, const std::string& msg) { messages.push_back(msg); };
        EXPECT_TRUE(unzip.Extract());
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(messages.empty()) << messages.front();
        for (const auto& [name, data] : m) {
            EXPECT_EQ(ReadFile(dir / ("out/" + name)), data) << name;
        }
    }

    ScratchDir dir;
};

// The listing at the end must show both methods, so the writer has to choose between shrinking and
// storing member by member. The empty member covers the case without any data.
TEST_F(Oracle, TextThatFillsTheTableStoredAndEmptyMembers) {
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
        {"text.txt", Text(400 * 1024, 11)},
        {"random.bin", RandomBytes(70000, 12)},
        {"empty", {}},
        {"runs", std::vector<uint8_t>(300000, 'z')}, // strings of one byte repeated
    };
    const std::string arc = Pack(members);
    ExpectToolsReadBack(arc, members);
    ExpectReaderReadsBack(arc, members);
    std::string out;
    zttest::Run("unzip -v " + Quote(arc), &out);
    EXPECT_NE(out.find("Shrunk"), std::string::npos) << out;
    EXPECT_NE(out.find("Stored"), std::string::npos) << out;
}

// The sizes are 1792 KiB of text and 6 MiB of random bytes, which takes the offsets in the
// directory well past 16 bits.
TEST_F(Oracle, FlashBackupOfRandomImageAndTextSettings) {
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
        {"jimg", Text(1835008, 21)},
        {"cimg", RandomBytes(6291456, 22)},
    };
    const std::string arc = Pack(members);
    ExpectToolsReadBack(arc, members);
    ExpectReaderReadsBack(arc, members);
}

// Real prose instead of generated words; without the shared folder the test is skipped, or fails
// in CI.
TEST_F(Oracle, HamletFromTheSharedFixtures) {
    ZT_SHARED_FIXTURES_OR_SKIP(fx, "zip-legacy");
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
        {"hamlet.txt", ReadFile(fx + "/hamlet.txt")},
    };
    const std::string arc = Pack(members);
    ExpectToolsReadBack(arc, members);
    ExpectReaderReadsBack(arc, members);
}

} // namespace
