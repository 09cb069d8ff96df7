// Archives that other tools wrote with the old methods (Shrink, Reduce 1 to 4, Implode),
// given the 52-byte header in front, must extract to their original files.
#include "crc32.h"
#include "test_util.h"
#include "unzip.h"
#include "zip_format.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zttest;

namespace {

// The fixture with a header in front. Offsets in the archive count from its own start, which
// the reader does not use: it walks the local headers. Names with a folder part get "_" for
// "/", so that the members in folders can be extracted too.
std::string Containerize(const std::string& zip, const ScratchDir& d) {
    std::vector<uint8_t> a = ReadFile(zip);
    size_t p = 0;
    while (p + 30 <= a.size() && ztarc::Get32(&a[p]) == ztarc::kLocalSig) {
        uint16_t n = ztarc::Get16(&a[p + 26]);
        for (size_t k = 0; k < n; ++k) {
            if (a[p + 30 + k] == '/') {
                a[p + 30 + k] = '_';
            }
        }
        p += 30 + n + ztarc::Get16(&a[p + 28]) + ztarc::Get32(&a[p + 18]);
    }
    std::vector<uint8_t> c(52 + a.size(), 0);
    std::memcpy(c.data(), "ZANTROVELLE FBKP", 16);
    std::copy(a.begin(), a.end(), c.begin() + 52);
    const std::string path = d / "legacy.ztz";
    WriteFile(path, c);
    return path;
}

struct Expected {
    std::string name;
    std::string original; // file in the fixture folder, or empty to check the CRC alone
    uint32_t crc;
};

struct FixtureCase {
    const char* zip;
    std::vector<Expected> members;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.zip;
}

uint32_t CrcOf(const std::vector<uint8_t>& v) {
    return ztarc::Crc32(v.data(), v.size());
}

class LegacyArchives : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(LegacyArchives, ExtractToTheOriginals) {
    ZT_SHARED_FIXTURES_OR_SKIP(fx, "zip-legacy");
    const FixtureCase& c = GetParam();
    ScratchDir d;
    TUnZip unzip;
    unzip.ArcName = Containerize(fx + "/" + c.zip, d);
    unzip.ExtrPath = d / "out";
    std::vector<std::string> messages;
    unzip.OnError = [&](TZipComponent*, const std::string& m) { messages.push_back(m); };
    EXPECT_TRUE(unzip.Extract());
    EXPECT_TRUE(messages.empty()) << messages.front();
    for (const auto& m : c.members) {
        const std::string out = d / ("out/" + m.name);
        ASSERT_TRUE(FileExists(out)) << m.name;
        const auto got = ReadFile(out);
        EXPECT_EQ(CrcOf(got), m.crc) << m.name;
        if (!m.original.empty()) {
            EXPECT_EQ(got, ReadFile(fx + "/" + m.original)) << m.name;
        }
    }
}

const Expected kText{"TECT.TXT", "", 0x9bd160fa};
const Expected kExe{"TEST.EXE", "test.exe", 0xcfb109c8};
const Expected kJpg{"TEST.JPG", "test.jpg", 0x088814e3};

INSTANTIATE_TEST_SUITE_P(Methods, LegacyArchives,
                         ::testing::Values(FixtureCase{"Zip.shrink.zip", {kText, kExe, kJpg}},
                                           FixtureCase{"Zip.reduce1.zip", {kText, kExe, kJpg}},
                                           FixtureCase{"Zip.reduce2.zip", {kText, kExe, kJpg}},
                                           FixtureCase{"Zip.reduce3.zip", {kText, kExe, kJpg}},
                                           FixtureCase{"Zip.reduce4.zip", {kText, kExe, kJpg}},
                                           FixtureCase{"Zip.implode.zip",
                                                       {{"EXE_TEST.EXE", "test.exe", 0xcfb109c8},
                                                        {"JPG_TEST.JPG", "test.jpg", 0x088814e3}}}),
                         [](const auto& info) {
                             std::string n = info.param.zip;
                             return n.substr(4, n.size() - 8);
                         });

} // namespace
