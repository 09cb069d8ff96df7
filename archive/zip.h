// Writer of backup files: a 52-byte header (magic, label, value) followed by a ZIP archive
// whose members are Shrunk, or Stored when Shrink does not make them smaller.
#pragma once

#include "archive_common.h"

#include <cstdint>
#include <string>
#include <vector>

class TZip : public TZipComponent {
public:
    std::string ArcName;            // kept for callers; Compress takes its archive name as argument
    std::vector<std::string> Files; // kept for callers; Compress takes its list as argument
    bool Overwrite = false;         // whether an existing archive may be replaced
    TZipProgress OnProgress;        // per member byte: nearest integer to (n + 1) * 100 / size
    TZipError OnError;              // every message; without it the default handler gets it

    // The header, written as 16, 32 and 4 bytes. The magic takes its first 16 bytes, zero
    // filled; the label at most 31 bytes, zero filled, so a NUL always ends it.
    std::string HeaderMagic;
    std::string HeaderLabel;
    uint32_t HeaderValue = 0;

    // Writes the archive arcName from the files listed (full paths), members in name order.
    // The archive appears only once complete (it is written under a temporary name in the
    // same folder and renamed over arcName); an earlier file of that name stays untouched
    // on failure. Returns normally only when the archive was written; otherwise throws
    // EArchiveError, after raising the message where there is one.
    void Compress(const std::string& arcName, const std::vector<std::string>& files);
};
