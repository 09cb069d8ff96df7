/*
 * Walks a folder by filling a stack buffer with kernel directory records and handing the names to
 * a callback while the folder is still open.
 */
#include "dir.h"

#include "str.h"
#include "sys.h"

namespace zrt {

int list_dir(const char* path, void (*each)(const char* name, void* ctx), void* ctx) {
    int fd = sys_open(path, kORdOnly | kODirectory, 0);
    if (fd < 0)
        return fd;
    alignas(8) char buf[1024];
    int count = 0;
    for (;;) {
        int n = sys_getdents(fd, buf, sizeof buf);
        if (n == -kEIntr)
            continue;
        // Names from earlier buffers may already have reached the callback when this error is
        // returned.
        if (n < 0) {
            sys_close(fd);
            return n;
        }
        if (n == 0)
            break;
        // Records: ulong ino, ulong off, u16 reclen, name (terminated).
        for (int at = 0; at < n;) {
            const char* rec = buf + at;
            u16 reclen;
            mem_copy(&reclen, rec + 2 * sizeof(ulong), sizeof reclen);
            const char* name = rec + 2 * sizeof(ulong) + sizeof(u16);
            if (!str_eq(name, ".") && !str_eq(name, "..")) {
                // name points into buf, which the next sys_getdents overwrites, so the callback
                // must copy what it keeps.
                each(name, ctx);
                ++count;
            }
            // A zero length would leave at unchanged and loop forever.
            if (reclen == 0)
                break;
            at += reclen;
        }
    }
    sys_close(fd);
    return count;
}

} // namespace zrt
