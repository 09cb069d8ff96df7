// Building and removing file trees without ever following a symbolic link that lies in the
// tree being written: a tree unpacked from an image may hold links that point into the
// running system.
#pragma once

#include "types.h"

namespace zrt {

constexpr u32 kPathMax = 4096;

// A path that grows and shrinks by one name at a time.
struct PathBuf {
    char text[kPathMax];
    u32 len;

    // False when path does not fit.
    bool set(const char* path);
    // Appends "/" and name; false (and unchanged) when it does not fit.
    bool push(const char* name);
    // Back to an earlier length (a value of len taken before push).
    void cut(u32 to);
};

// True for a name a folder entry may have: not empty, no "/", not "." or "..".
bool entry_name_ok(const char* name);

// Removes whatever path names, a whole folder tree included; symbolic links are removed,
// never followed. Returns 0 or minus the first error.
int remove_tree(PathBuf& path);

} // namespace zrt
