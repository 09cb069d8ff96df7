#include "safe_file.h"

namespace zrt {

int keep_regular(int opened, int (*close_fd)(int)) {
    if (opened < 0) {
        // What O_NOFOLLOW, a folder and a FIFO without reader answer.
        bool kind = opened == -kELoop || opened == -kEIsDir || opened == -kENxio;
        return kind ? -kEInval : opened;
    }
    FileStat st;
    int r = sys_fstat(opened, &st);
    if (r == 0 && (st.mode & kSIfMt) != kSIfReg)
        r = -kEInval;
    if (r < 0) {
        close_fd(opened);
        return r;
    }
    return opened;
}

int open_regular(const char* path, int flags) {
    return keep_regular(sys_open(path, flags | kONoLinkNoWait), sys_close);
}

int create_new(const char* path, int mode) {
    // A name that cannot be removed makes the exclusive create fail.
    sys_unlink(path);
    return sys_open(path, kOCreateNew, mode);
}

} // namespace zrt
