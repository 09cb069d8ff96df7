// Repeats a read or write call until n bytes are moved, the call reports its end (0) or
// fails; returns the bytes moved, or minus the error when nothing was moved.
#pragma once

#include "sys.h"

namespace zrt {

template <typename Buf, typename Op> int transfer_all(Op op, int fd, Buf* buf, u32 n) {
    u32 done = 0;
    while (done < n) {
        int r = op(fd, buf + done, n - done);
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
