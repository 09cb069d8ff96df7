// Parts of the platform layer that both backends share.
#include "plat.h"
#include "sel_text.h"
#include "sys_extra.h"

namespace zsel {

namespace {

const char* error_text(int err) {
    switch (err) {
    case 1:
        return "Operation not permitted";
    case 2:
        return "No such file or directory";
    case 5:
        return "Input/output error";
    case 6:
        return "No such device or address";
    case 9:
        return "Bad file descriptor";
    case 11:
        return "Resource temporarily unavailable";
    case 12:
        return "Cannot allocate memory";
    case 13:
        return "Permission denied";
    case 14:
        return "Bad address";
    case 16:
        return "Device or resource busy";
    case 19:
        return "No such device";
    case 22:
        return "Invalid argument";
    case 25:
        return "Inappropriate ioctl for device";
    case 28:
        return "No space left on device";
    case 30:
        return "Read-only file system";
    default:
        return "Unknown error";
    }
}

} // namespace

void plat_out(int fd, const char* text) {
    sx_write(fd, text, slen(text));
}

void plat_report(const char* prefix, int err) {
    char line[160];
    Out o(line, sizeof line);
    o.put(prefix).put(": ").put(error_text(err)).put('\n');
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
