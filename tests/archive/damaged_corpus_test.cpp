// The reader on a corpus of damaged containers: bytes flipped, runs overwritten and files cut
// at fixed places in good containers of every method. What it reports and extracts is pinned
// by a digest of the whole transcript, so a faster decoder must behave the same, message for
// message and byte for byte, on data it cannot decode as well as on data it can.
#include "crc32.h"
#include "test_util.h"
#include "unzip.h"
#include "zip.h"
#include "zip_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

using namespace zttest;

namespace {

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// Result, messages, progress (repeats of a value folded) and what each extracted file holds.
std::string Transcript(const std::vector<uint8_t>& container) {
    ScratchDir d;
    WriteFile(d / "b.ztz", container);
    TUnZip unzip;
    unzip.ArcName = d / "b.ztz";
    unzip.ExtrPath = d / "out";
    std::string t;
    unzip.OnError = [&](TZipComponent*, const std::string& m) {
        t += "message " + Replace(m, d.Path(), "@") + "\n";
    };
    int last = -1;
    std::string progress;
    unzip.OnProgress = [&](TZipComponent*, int16_t p) {
        if (p != last) {
            progress += " " + std::to_string(p);
            last = p;
        }
    };
    const bool whole = unzip.Extract();
    t += std::string("result ") + (whole ? "whole" : "not whole") + "\nprogress" + progress + "\n";
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(d / "out", ec)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        const auto data = ReadFile(d / ("out/" + n));
        char line[64];
        std::snprintf(line, sizeof line, " %zu %08X\n", data.size(),
                      ztarc::Crc32(data.data(), data.size()));
        t += "file " + n + line;
    }
    return t;
}

// Damaged copies of a container: single bytes changed, short runs overwritten, cuts.
std::vector<std::vector<uint8_t>> Damaged(const std::vector<uint8_t>& good, uint32_t seed,
                                          int count) {
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> out;
    for (int k = 0; k < count; ++k) {
        std::vector<uint8_t> a = good;
        const size_t at = 52 + rng() % (a.size() - 52);
        switch (k % 4) {
        case 0:
            a[at] ^= uint8_t(1 << (rng() % 8));
            break;
        case 1:
            a[at] = uint8_t(rng());
            break;
        case 2:
            for (size_t i = at; i < std::min(a.size(), at + 1 + rng() % 16); ++i) {
                a[i] = uint8_t(rng());
            }
            break;
        case 3:
            a.resize(at);
            break;
        }
        out.push_back(std::move(a));
    }
    return out;
}

std::string Sha256(const std::string& text, const ScratchDir& d) {
    WriteFile(d / "transcript", text);
    std::string out;
    zttest::Run("sha256sum " + Quote(d / "transcript"), &out);
    return out.substr(0, 64);
}

// The transcript goes to a file for comparing by hand when ZT_TRANSCRIPT_DIR is set.
void Keep(const std::string& name, const std::string& text) {
    if (const char* dir = std::getenv("ZT_TRANSCRIPT_DIR")) {
        WriteFile(std::string(dir) + "/" + name, text);
    }
}

std::vector<uint8_t> OwnContainer() {
    ScratchDir d;
    std::vector<uint8_t> runs(20000, 'z');
    WriteFile(d / "text", Text(60000, 51));
    WriteFile(d / "random", RandomBytes(3000, 52));
    WriteFile(d / "runs", runs);
    TZip zip;
    zip.Overwrite = true;
    zip.HeaderMagic = "ZANTROVELLE FBKP";
    zip.Compress(d / "b.ztz", {d / "text", d / "random", d / "runs"});
    return ReadFile(d / "b.ztz");
}

// A legacy archive behind a container header; "/" in member names becomes "_", so that the
// members in folders are extracted too.
std::vector<uint8_t> WithHeader(std::vector<uint8_t> zip) {
    for (size_t p = 0; p + 30 <= zip.size() && ztarc::Get32(&zip[p]) == ztarc::kLocalSig;) {
        const uint16_t n = ztarc::Get16(&zip[p + 26]);
        std::replace(zip.begin() + long(p) + 30, zip.begin() + long(p) + 30 + n, '/', '_');
        p += 30 + n + ztarc::Get16(&zip[p + 28]) + ztarc::Get32(&zip[p + 18]);
    }
    std::vector<uint8_t> c(52 + zip.size(), 0);
    std::memcpy(c.data(), "ZANTROVELLE FBKP", 16);
    std::copy(zip.begin(), zip.end(), c.begin() + 52);
    return c;
}

struct CorpusCase {
    const char* name;
    const char* fixture; // legacy archive, or null for our own container
    const char* sha256;
};

TEST(ReaderCorpus, DamagedContainersGiveTheSameTranscript) {
    const CorpusCase cases[] = {
        {"own", nullptr, "6f1065f998da74ad5af812616c65d4033fb2739f32db53171ac04dc5ef093eed"},
        {"shrink", "Zip.shrink.zip",
         "acecd29a1b6ecba63e8837addf82c15c560a2729ae73506d53861026e0ca423c"},
        {"reduce2", "Zip.reduce2.zip",
         "83b18fc397565b8f829e46f85dc0670a15befb80fa50f7e38e15987c1430fadc"},
        {"reduce4", "Zip.reduce4.zip",
         "b681c65ce9b4cbe3a0027444c9ab48e706eb440eaf35cbd702ebc3cdc668016e"},
        {"implode", "Zip.implode.zip",
         "a14fb1654da85ecc44473d55d385ab034c8b06766d3c95fca4565266368856ac"},
    };
    ZT_SHARED_FIXTURES_OR_SKIP(fx, "zip-legacy");
    ScratchDir d;
    for (const auto& c : cases) {
        std::vector<uint8_t> good;
        if (c.fixture) {
            good = WithHeader(ReadFile(fx + "/" + c.fixture));
        } else {
            good = OwnContainer();
        }
        std::string text = Transcript(good);
        int k = 0;
        for (const auto& a : Damaged(good, 0x5EED, 200)) {
            text += "-- " + std::to_string(k++) + "\n" + Transcript(a);
        }
        Keep(c.name, text);
        EXPECT_EQ(Sha256(text, d), c.sha256) << c.name;
    }
}

} // namespace
