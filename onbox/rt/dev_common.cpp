// Device-layer helpers shared by both backends.
#include "dev.h"

#include "sys.h"

namespace zrt {

int read_full_dev(int h, void* buf, u32 n) {
    char* p = static_cast<char*>(buf);
    u32 done = 0;
    while (done < n) {
        int r = dev_read(h, p + done, n - done);
        if (r == -kEIntr)
            continue;
        if (r < 0)
            return done ? static_cast<int>(done) : r;
        if (r == 0)
            break;
        done += static_cast<u32>(r);
    }
    return static_cast<int>(done);
}

int write_full_dev(int h, const void* buf, u32 n) {
    const char* p = static_cast<const char*>(buf);
    u32 done = 0;
    while (done < n) {
        int r = dev_write(h, p + done, n - done);
        if (r == -kEIntr)
            continue;
        if (r < 0)
            return done ? static_cast<int>(done) : r;
        if (r == 0)
            break;
        done += static_cast<u32>(r);
    }
    return static_cast<int>(done);
}

} // namespace zrt
