// Parts of the platform layer that both backends share.
#include "plat.h"
#include "sel_text.h"
#include "sys_extra.h"

#include "err_text.h"

namespace zsel {

void plat_out(int fd, const char* text) {
    sx_write(fd, text, slen(text));
}

void plat_report(const char* prefix, int err) {
    char line[160];
    Out o(line, sizeof line);
    o.put(prefix).put(": ").put(zrt::error_text(err)).put('\n');
    plat_out(2, line);
}

void* plat_alloc(u32 n) {
    return sx_mmap(-1, n ? n : 1, nullptr);
}

void plat_free(void* p, u32 n) {
    if (p)
        sx_munmap(p, n ? n : 1);
}

} // namespace zsel
