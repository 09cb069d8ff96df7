// Device-layer helpers shared by both backends.
#include "dev.h"

#include "safe_file.h"
#include "transfer.h"

namespace zrt {

int dev_open_regular(const char* box_path, int flags) {
    return keep_regular(dev_open(box_path, flags | kONoLinkNoWait), dev_close);
}

int dev_create_new(const char* box_path, int mode) {
    char hp[512];
    const char* path = dev_path(box_path, hp, sizeof hp);
    if (!path)
        return -kENoEnt;
    // A leftover entry of that name is removed first; the result is ignored, as a missing file is
    // no obstacle.
    sys_unlink(path);
    return dev_open(box_path, kOCreateNew, mode);
}

int open_read_write(const char* path) {
    int fd = sys_open(path, kORdWr, 0);
    // Only a refused write leads to the second try; other errors, such as a missing file, are
    // returned as they are.
    if (fd == -kEAcces || fd == -kERoFs)
        fd = sys_open(path, kORdOnly, 0);
    return fd;
}

int read_full_dev(int h, void* buf, u32 n) {
    // Going through dev_read keeps the backend's own flash handling in effect.
    return transfer_all(dev_read, h, static_cast<char*>(buf), n);
}

int write_full_dev(int h, const void* buf, u32 n) {
    return transfer_all(dev_write, h, static_cast<const char*>(buf), n);
}

} // namespace zrt
