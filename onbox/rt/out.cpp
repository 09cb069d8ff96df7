/*
 * Collects output bytes in a buffer and writes them when it fills or is flushed, beside direct
 * helpers that move whole buffers through transfer_all. One shared Out serves descriptor 1, and
 * error lines flush it first so the two streams keep their order.
 */
#include "out.h"

#include "str.h"
#include "sys.h"
#include "transfer.h"

namespace zrt {

namespace {
Out g_out = {1, 0, {}};
}

Out& out() {
    return g_out;
}

int write_all(int fd, const void* buf, u32 n) {
    return transfer_all(sys_write, fd, static_cast<const char*>(buf), n);
}

int write_whole(int fd, const void* buf, u32 n) {
    int w = write_all(fd, buf, n);
    if (w < 0 || static_cast<u32>(w) == n)
        return w < 0 ? w : 0;
    // The write after a short one tells why.
    int r = sys_write(fd, static_cast<const char*>(buf) + w, n - static_cast<u32>(w));
    // With n = 10 and w = 6, the last 4 bytes are tried again; a result that is no error number is
    // reported as lack of space.
    return r < 0 ? r : -kENoSpc;
}

int read_full(int fd, void* buf, u32 n) {
    return transfer_all(sys_read, fd, static_cast<char*>(buf), n);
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

void Out::put_printable(const char* text) {
    // The cast keeps bytes from 0x80 up, as in UTF-8, from comparing as negative and becoming '?'.
    for (; *text; ++text)
        put_char(static_cast<u8>(*text) < 0x20 || *text == 0x7f ? '?' : *text);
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
    // Emptied even after a failed write, so put always finds room.
    used = 0;
}

void err_text(const char* text) {
    write_all(2, text, str_len(text));
}

void err_line(const char* program, const char* what, const char* why) {
    out().flush();
    Out e{2, 0, {}};
    e.put(program);
    e.put(": ");
    e.put_printable(what);
    e.put(": ");
    e.put(why);
    e.put_char('\n');
    e.flush();
}

} // namespace zrt
