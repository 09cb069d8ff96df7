#include "out.h"

#include "str.h"
#include "sys.h"

namespace zrt {

namespace {
Out g_out = {1, 0, {}};
}

Out& out() {
    return g_out;
}

int write_all(int fd, const void* buf, u32 n) {
    const char* p = static_cast<const char*>(buf);
    u32 done = 0;
    while (done < n) {
        int r = sys_write(fd, p + done, n - done);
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

int read_full(int fd, void* buf, u32 n) {
    char* p = static_cast<char*>(buf);
    u32 done = 0;
    while (done < n) {
        int r = sys_read(fd, p + done, n - done);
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

void Out::put(const char* data, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        if (used == sizeof buf)
            flush();
        buf[used++] = data[i];
    }
}

void Out::put(const char* text) {
    put(text, str_len(text));
}

void Out::put_char(char c) {
    put(&c, 1);
}

void Out::put_dec(s64 v, u32 width) {
    char tmp[48];
    if (width > 24)
        width = 24;
    put(tmp, fmt_s64_width(tmp, v, width));
}

void Out::flush() {
    if (used)
        write_all(fd, buf, used);
    used = 0;
}

void err_text(const char* text) {
    write_all(2, text, str_len(text));
}

} // namespace zrt
