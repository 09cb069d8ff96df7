// Command-line driver of the archive library for scripts (fuzz seeds, timing runs):
//   zt_archive_tool pack ARCHIVE FILE...     writes a flash-backup container
//   zt_archive_tool extract ARCHIVE FOLDER   extracts it; exit 0 when every member came out
#include "unzip.h"
#include "zip.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    auto report = [](TZipComponent*, const std::string& m) {
        std::fprintf(stderr, "%s\n", m.c_str());
    };
    if (argc >= 4 && std::strcmp(argv[1], "pack") == 0) {
        TZip zip;
        zip.Overwrite = true;
        zip.HeaderMagic = "ZANTROVELLE FBKP";
        zip.OnError = report;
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
        return unzip.Extract() ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s pack ARCHIVE FILE... | extract ARCHIVE FOLDER\n", argv[0]);
    return 2;
}
