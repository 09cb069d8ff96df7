// The box backend: every call goes straight to the kernel.
#include "plat.h"
#include "sys_extra.h"

namespace zsel {

// Hands each call to the matching sx_ function with its arguments unchanged and returns the result
// as it came, so negative error numbers reach the caller directly. The one function with work of
// its own is plat_statfs_kib, which turns block counts into KiB.
int plat_open(const char* path, int flags, int mode) {
    return sx_open(path, flags, mode);
}
int plat_close(int fd) {
    return sx_close(fd);
}
int plat_read(int fd, void* buf, int n) {
    return sx_read(fd, buf, n);
}
int plat_write(int fd, const void* buf, int n) {
    return sx_write(fd, buf, n);
}
int plat_ioctl(int fd, u32 request, unsigned long arg) {
    return sx_ioctl(fd, request, arg);
}
void* plat_mmap(int fd, u32 len, int* err) {
    return sx_mmap(fd, len, err);
}
void plat_munmap(void* p, u32 len) {
    sx_munmap(p, len);
}
int plat_file_size(int fd) {
    return sx_file_size(fd);
}
int plat_exists(const char* path) {
    return sx_lexists(path);
}
int plat_rename(const char* from, const char* to) {
    return sx_rename(from, to);
}
int plat_unlink(const char* path) {
    return sx_unlink(path);
}

int plat_statfs_kib(const char* path, u64* kib) {
    u64 bsize = 0, blocks = 0;
    int r = sx_statfs(path, &bsize, &blocks);
    // On failure *kib stays untouched. Adding 512 rounds to the nearest KiB: 3 blocks of 512 bytes
    // are 1536, plus 512 is 2048, giving 2.
    if (r < 0)
        return r;
    *kib = (bsize * blocks + 512) / 1024;
    return 0;
}

int plat_shell(const char* line) {
    return sx_shell(line);
}
void plat_sleep_ms(int ms) {
    sx_sleep_ms(ms);
}

} // namespace zsel
