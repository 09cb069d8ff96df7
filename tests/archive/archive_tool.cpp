// Command-line driver of the archive library for scripts (fuzz seeds, timing runs):
//   zt_archive_tool [--progress] pack ARCHIVE FILE...
//                                            writes a flash-backup container
//   zt_archive_tool [--progress] extract ARCHIVE FOLDER
//                                            extracts it; exit 0 when every member came out
// --progress attaches a progress receiver that counts the values (timing its cost).
//   zt_archive_tool replicate OUT ZIP METHOD COUNT
//                                            writes a container holding COUNT copies of the
//                                            members of ZIP that use METHOD, under new names
#include "unzip.h"
#include "zip.h"
#include "zip_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs one of three commands and turns its outcome into the exit status. Packing and extracting
// set up the library's components and share one error printer and an optional progress receiver.
// Replicating builds the container by hand: it collects the chosen members, lays out their local
// records after a 52-byte header while gathering the central directory separately, then appends
// that directory and the end record. Packed data is copied without being decoded.
int Replicate(const char* out, const char* zipPath, int method, int count) {
    std::ifstream f(zipPath, std::ios::binary);
    const std::vector<uint8_t> zip((std::istreambuf_iterator<char>(f)), {});
    struct Member {
        ztarc::LocalHeader h;
        std::string extension;
        // Points into zip, which is not changed after loading, so the pointer stays valid for the
        // whole function.
        const uint8_t* data;
    };
    std::vector<Member> members;
    for (size_t p = 0; p + 30 <= zip.size() && ztarc::Get32(&zip[p]) == ztarc::kLocalSig;) {
        Member m{ztarc::LocalHeader::Load(&zip[p + 4]), "", nullptr};
        const std::string name(reinterpret_cast<const char*>(&zip[p + 30]), m.h.nameLength);
        const size_t dot = name.rfind('.');
        m.extension = dot == std::string::npos ? "" : name.substr(dot);
        m.data = &zip[p + 30 + m.h.nameLength + m.h.extraLength];
        p += 30 + m.h.nameLength + m.h.extraLength + m.h.compressedSize;
        // p is already past the member here, so p <= zip.size() drops one whose packed data is cut
        // off by the end of the file.
        if (m.h.method == method && p <= zip.size()) {
            members.push_back(m);
        }
    }
    std::vector<uint8_t> a(52, 0), central;
    std::memcpy(a.data(), "ZANTROVELLE FBKP", 16);
    int entries = 0;
    for (int k = 0; k < count; ++k) {
        for (const Member& m : members) {
            char name[32];
            // The number runs on across all copies: two members copied three times become m00000
            // to m00005, each with its member's extension.
            std::snprintf(name, sizeof name, "m%05d", entries++);
            const std::string full = name + m.extension;
            ztarc::LocalHeader h = m.h;
            h.nameLength = uint16_t(full.size());
            h.extraLength = 0;
            uint8_t lh[30], ch[46] = {};
            ztarc::Put32(lh, ztarc::kLocalSig);
            h.Store(lh + 4);
            ztarc::Put32(ch, ztarc::kCentralSig);
            ztarc::Put16(ch + 4, ztarc::kVersionNeeded);
            // The fields from the version needed to the extra length have the same order in both
            // headers, so the same Store serves both, at offset 4 in the local and 6 in the
            // central one.
            h.Store(ch + 6);
            // Must be taken before the local header is appended, while a.size() is still that
            // header's offset from the start of the file; the first is 52.
            ztarc::Put32(ch + 42, uint32_t(a.size()));
            central.insert(central.end(), ch, ch + 46);
            central.insert(central.end(), full.begin(), full.end());
            a.insert(a.end(), lh, lh + 30);
            a.insert(a.end(), full.begin(), full.end());
            a.insert(a.end(), m.data, m.data + m.h.compressedSize);
        }
    }
    uint8_t end[22] = {};
    ztarc::Put32(end, ztarc::kEndSig);
    ztarc::Put16(end + 8, uint16_t(entries));
    ztarc::Put16(end + 10, uint16_t(entries));
    ztarc::Put32(end + 12, uint32_t(central.size()));
    // The directory's offset, so it is taken before the directory is appended.
    ztarc::Put32(end + 16, uint32_t(a.size()));
    a.insert(a.end(), central.begin(), central.end());
    a.insert(a.end(), end, end + 22);
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
    // No matching member or a COUNT of 0 gives 1 as well, although the file has been written by
    // then.
    return o && entries > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    auto report = [](TZipComponent*, const std::string& m) {
        std::fprintf(stderr, "%s\n", m.c_str());
    };
    static long values = 0;
    TZipProgress progress;
    if (argc > 1 && std::strcmp(argv[1], "--progress") == 0) {
        progress = [](TZipComponent*, int16_t) { ++values; };
        // Shifts the arguments so that the command is at argv[1] again and the counts tested below
        // hold with or without the option.
        --argc;
        ++argv;
    }
    if (argc >= 4 && std::strcmp(argv[1], "pack") == 0) {
        TZip zip;
        zip.Overwrite = true;
        zip.HeaderMagic = "ZANTROVELLE FBKP";
        zip.OnError = report;
        zip.OnProgress = progress;
        try {
            zip.Compress(argv[2], std::vector<std::string>(argv + 3, argv + argc));
        } catch (const EArchiveError& e) {
            if (!e.Reported) {
                std::fprintf(stderr, "%s\n", e.what());
            }
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "extract") == 0) {
        TUnZip unzip;
        unzip.ArcName = argv[2];
        unzip.ExtrPath = argv[3];
        unzip.OnError = report;
        unzip.OnProgress = progress;
        return unzip.Extract() ? 0 : 1;
    }
    if (argc == 6 && std::strcmp(argv[1], "replicate") == 0) {
        return Replicate(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    }
    std::fprintf(stderr,
                 "usage: %s [--progress] pack ARCHIVE FILE... | [--progress] extract ARCHIVE "
                 "FOLDER | replicate OUT ZIP METHOD COUNT\n",
                 argv[0]);
    return 2;
}
