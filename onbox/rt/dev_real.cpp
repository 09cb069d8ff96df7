// Device layer on the box: the drivers themselves.
#include "dev.h"

#include "str.h"
#include "sys.h"

namespace zrt {

bool dev_simulated() {
    return false;
}

const char* dev_path(const char* box_path, char* buf, u32 cap) {
    return str_copy(buf, cap, box_path) ? buf : nullptr;
}

int dev_open(const char* box_path, int flags, int mode) {
    return sys_open(box_path, flags, mode);
}
int dev_close(int h) {
    return sys_close(h);
}
int dev_read(int h, void* buf, u32 n) {
    return sys_read(h, buf, n);
}
int dev_write(int h, const void* buf, u32 n) {
    return sys_write(h, buf, n);
}
int dev_seek(int h, s64 off, int whence, s64* pos) {
    return sys_llseek(h, off, whence, pos);
}

int mtd_getinfo(int h, MtdInfo* info) {
    // struct mtd_info_user: u8 type; u32 flags, size, erasesize, and four more u32.
    struct {
        u8 type;
        u32 flags;
        u32 size;
        u32 erasesize;
        u32 rest[4];
    } mi;
    // Three padding bytes follow the u8, so the sum is 1 + 3 + 7 * 4 = 32, the size also encoded
    // in kMemGetInfo. A different layout would put size and erasesize at the wrong offsets.
    static_assert(sizeof mi == 32, "MEMGETINFO carries 32 bytes");
    mem_set(&mi, 0, sizeof mi);
    int r = sys_ioctl(h, kMemGetInfo, reinterpret_cast<ulong>(&mi));
    // On failure info is left untouched.
    if (r < 0)
        return r;
    info->size = mi.size;
    info->erasesize = mi.erasesize;
    return 0;
}

int mtd_erase(int h, u32 start, u32 len) {
    // The driver reads two u32 values, start and length, 8 bytes in all as kMemErase encodes.
    u32 req[2] = {start, len};
    return sys_ioctl(h, kMemErase, reinterpret_cast<ulong>(req));
}

int fp_request(int h, u32 request, ulong arg) {
    return sys_ioctl(h, request, arg);
}

int dev_kill_all(int sig) {
    return sys_kill(-1, sig);
}

int dev_reboot(u32 cmd) {
    return sys_reboot(kRebootMagic1, kRebootMagic2, cmd);
}

int dev_run(const char* box_path) {
    return run_shell(box_path);
}

namespace {
constexpr u32 kLoopSetFd = 0x4C00;
constexpr u32 kLoopClrFd = 0x4C01;
} // namespace

int loop_bind(const char* loop, const char* file, const char** which) {
    *which = file;
    int f = open_read_write(file);
    if (f < 0)
        return f;
    *which = loop;
    // From here on a failure concerns the device, so *which has already changed; the file's
    // descriptor must be closed on this way out too.
    int l = open_read_write(loop);
    if (l < 0) {
        sys_close(f);
        return l;
    }
    // The argument is the descriptor number itself, not a pointer to it.
    int r = sys_ioctl(l, kLoopSetFd, static_cast<ulong>(f));
    // Once bound, the loop driver holds its own reference to the file, so both descriptors can go
    // without ending the binding.
    sys_close(f);
    sys_close(l);
    return r;
}

int loop_unbind(const char* loop) {
    // Reading access is enough, since unbinding writes no data through the device.
    int l = sys_open(loop, kORdOnly, 0);
    if (l < 0)
        return l;
    int r = sys_ioctl(l, kLoopClrFd, 0);
    sys_close(l);
    return r;
}

} // namespace zrt
