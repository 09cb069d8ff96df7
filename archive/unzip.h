// Reader of backup files: skips the 52-byte header, walks the local headers up to the
// central directory and extracts the members (ZIP methods 0 to 6) into a folder.
#pragma once

#include "archive_common.h"

#include <string>
#include <vector>

class TUnZip : public TZipComponent {
public:
    std::string ArcName;            // the container to read
    std::string ExtrPath;           // the folder to extract into; a missing trailing "/" is implied
    std::vector<std::string> Files; // masks of the members to extract; empty means "*.*"
    bool Overwrite = true;          // not consulted: existing files are always replaced
    TZipProgress OnProgress;        // per compressed byte read: 100 - nearest(left * 100 / size)
    TZipError OnError;              // every message; without it the default handler gets it

    // Extracts the members that match the masks. Each member is written under a temporary
    // name and takes its own name only once its size and CRC are right; otherwise nothing
    // of it is left and an earlier file of that name stays. A member name that could leave
    // the folder (empty, ".", "..", or holding "/", "\", ":" or NUL) is never written.
    // Returns true only when every selected member came out whole and no message at all
    // was raised; false also when the archive or the folder is missing.
    bool Extract();
};
