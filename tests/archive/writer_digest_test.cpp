// The writer's output for fixed inputs, pinned by digest: a faster encoder or a different way
// of deciding Shrink against Stored must not change a single byte of the containers.
#include "test_util.h"
#include "zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/time.h>

using namespace zttest;

namespace {

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) {
        v.insert(v.end(), p.begin(), p.end());
    }
    return v;
}

struct DigestCase {
    const char* what;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
    const char* sha256;
};

// Member times are fixed and read in UTC, so the DOS time fields are the same everywhere.
class UtcZone {
public:
    UtcZone() {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
            had_ = true;
        }
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    ~UtcZone() {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(TZipDigest, ContainersStayByteForByte) {
    const DigestCase cases[] = {
        {"text that fills and clears the table",
         {{"imgbkp", Text(300000, 41)}},
         "030b028003f7465bc85e9783cad9f181d6feb14e91185a18fbbf08ba6b090493"},
        {"random, empty, one byte and runs",
         {{"cimg", RandomBytes(200000, 42)},
          {"empty", {}},
          {"one", {'A'}},
          {"runs", std::vector<uint8_t>(100000, 'z')}},
         "3b1021a002176dbb2d9651e28ba43dc8a058d3a710fc6e50e065b6cf7bb908ca"},
        // Random data first makes the Shrink output run ahead of the input for a while; the
        // text behind it brings it below, or not quite.
        {"random before text",
         {{"ahead", Concat({RandomBytes(30000, 43), Text(400000, 44)})},
          {"behind", Concat({RandomBytes(60000, 45), Text(9000, 46)})},
          {"tail", Concat({Text(50000, 47), RandomBytes(90000, 48)})}},
         "3aaf2cbbc2c8cf89e15ac1b9b34b034fe6b7c2655834bfae0c1e500c2cbe5a5b"},
    };
    UtcZone utc;
    for (const auto& c : cases) {
        ScratchDir d;
        std::vector<std::string> files;
        for (const auto& [name, data] : c.members) {
            WriteFile(d / name, data);
            struct timeval tv[2] = {{1767225600 + 3661, 0}, {1767225600 + 3661, 0}};
            ASSERT_EQ(utimes((d / name).c_str(), tv), 0);
            files.push_back(d / name);
        }
        TZip zip;
        zip.Overwrite = true;
        zip.HeaderMagic = "ZNTRVL OE01 MBKP";
        zip.HeaderLabel = "Digest";
        zip.HeaderValue = 123456789;
        zip.Compress(d / "b.ztz", files);
        std::string out;
        ASSERT_EQ(zttest::Run("sha256sum " + Quote(d / "b.ztz"), &out), 0) << out;
        EXPECT_EQ(out.substr(0, 64), c.sha256) << c.what;
    }
}

} // namespace
