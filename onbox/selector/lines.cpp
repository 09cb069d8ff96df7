/*
 * Splits a descriptor or a block of memory into lines, taking bytes one at a time through get().
 */
#include "lines.h"

namespace zsel {

int LineReader::get() {
    if (fd_ < 0)
        return pos_ < len_ ? mem_[pos_++] : -1;
    if (at_ == have_) {
        int n = plat_read(fd_, buf_, sizeof buf_);
        if (n <= 0)
            return -1;
        have_ = n;
        at_ = 0;
    }
    // Bytes come back as 0 to 255, so -1 can only mean the end or a failed read.
    return buf_[at_++];
}

bool LineReader::next(char* dst, int cap, bool* whole) {
    int n = 0;
    bool fits = true;
    int c = get();
    if (c < 0) {
        dst[0] = 0;
        if (whole)
            *whole = true;
        return false;
    }
    while (c >= 0 && c != '\n') {
        if (n < cap - 1)
            dst[n++] = static_cast<char>(c);
        else
            fits = false;
        // Excess bytes are still consumed, so the next call starts on a new line.
        c = get();
    }
    dst[n] = 0;
    if (whole)
        *whole = fits;
    return true;
}

} // namespace zsel
