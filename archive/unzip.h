// Reader of backup files: skips the 52-byte header, walks the local headers up to the
// central directory and extracts the members (ZIP methods 0 to 6) into a folder.
#pragma once

#include "archive_common.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TUnZip : public TZipComponent {
public:
    std::string ArcName;            // the container to read
    std::string ExtrPath;           // the folder to extract into; a missing trailing "/" is implied
    std::vector<std::string> Files; // masks of the members to extract; empty means "*.*"
    bool Overwrite = true;          // not consulted: existing files are always replaced
    // Fired when the value changes, per compressed byte read: 100 - nearest(left * 100 /
    // size); each member starts again from 0.
    TZipProgress OnProgress;
    TZipError OnError; // every message; without it the default handler gets it
    // The most bytes a member of the given name may hold; unset, or a value above the
    // header's size, leaves the header's size as the bound. A member whose output reaches
    // a smaller limit than its header claims is stopped there, nothing of it is left, and
    // the message "{name}: larger than {limit} bytes, not extracted" is raised.
    std::function<uint64_t(const std::string& name)> SizeLimit;

    // Extracts the members that match the masks. Each member is written under a temporary
    // name and takes its own name only once its size and CRC are right; otherwise nothing
    // of it is left and an earlier file of that name stays. A member name that could leave
    // the folder (empty, ".", "..", or holding "/", "\", ":" or NUL) is never written.
    // Returns true only when every selected member came out whole and no message at all
    // was raised; false also when the archive or the folder is missing.
    bool Extract();
};
