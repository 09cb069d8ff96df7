// The selector's system calls, on the on-box runtime (PowerPC calls on the box, libc in
// the host build).
#include "sys_extra.h"

#include "../rt/dir.h"
#include "../rt/sys.h"

namespace zsel {

int sx_open(const char* path, int flags, int mode) {
    return zrt::sys_open(path, flags, mode);
}
int sx_close(int fd) {
    return zrt::sys_close(fd);
}
int sx_read(int fd, void* buf, int n) {
    // A negative count would turn into a huge unsigned one, -1 into 4294967295, so it is refused
    // before the call.
    return n < 0 ? -zrt::kEInval : zrt::sys_read(fd, buf, static_cast<zrt::u32>(n));
}
int sx_write(int fd, const void* buf, int n) {
    return n < 0 ? -zrt::kEInval : zrt::sys_write(fd, buf, static_cast<zrt::u32>(n));
}
int sx_ioctl(int fd, unsigned int request, unsigned long arg) {
    return zrt::sys_ioctl(fd, request, arg);
}
// A negative fd selects anonymous memory. The error number is stored only on failure and only when
// err is given; on success *err keeps its old value.
void* sx_mmap(int fd, unsigned int len, int* err) {
    int e = 0;
    void* p = fd < 0 ? zrt::sys_mmap(nullptr, len, zrt::kProtRead | zrt::kProtWrite,
                                     zrt::kMapPrivate | zrt::kMapAnonymous, -1, 0, &e)
                     : zrt::sys_mmap(nullptr, len, zrt::kProtRead | zrt::kProtWrite,
                                     zrt::kMapShared, fd, 0, &e);
    if (!p && err)
        *err = e;
    return p;
}
int sx_munmap(void* p, unsigned int len) {
    return zrt::sys_munmap(p, len);
}
int sx_file_size(int fd) {
    zrt::FileStat st;
    int r = zrt::sys_fstat(fd, &st);
    if (r < 0)
        return r;
    // A size of 0x80000000 would come out negative as an int and look like an error number, so
    // sizes above 0x7fffffff return an explicit error.
    return st.size > 0x7fffffffULL ? -zrt::kEFBig : static_cast<int>(st.size);
}
// lstat does not follow a link, so a dangling link counts as present. Any failure, not just a
// missing name, gives 0.
int sx_lexists(const char* path) {
    zrt::FileStat st;
    return zrt::sys_lstat(path, &st) == 0 ? 1 : 0;
}
int sx_rename(const char* from, const char* to) {
    return zrt::sys_rename(from, to);
}
int sx_unlink(const char* path) {
    return zrt::sys_unlink(path);
}
int sx_mkdir(const char* path, int mode) {
    return zrt::sys_mkdir(path, mode);
}
int sx_chmod(const char* path, int mode) {
    return zrt::sys_chmod(path, mode);
}
int sx_statfs(const char* path, unsigned long long* bsize, unsigned long long* blocks) {
    zrt::FsStat st;
    int r = zrt::sys_statfs(path, &st);
    if (r == -zrt::kEOverflow)
        r = zrt::sys_statfs64(path, &st); // a 2.6 kernel with a large disk
    // Covers the first call and the 64-bit retry alike; the outputs are written only after
    // success.
    if (r < 0)
        return r;
    *bsize = st.bsize;
    *blocks = st.blocks;
    return 0;
}
int sx_shell(const char* line) {
    return zrt::run_shell(line);
}
void sx_sleep_ms(int ms) {
    // Without the clamp, -1 would become a sleep of about 49 days.
    zrt::sleep_ms(ms < 0 ? 0 : static_cast<zrt::u32>(ms));
}
int sx_list_dir(const char* path, void (*each)(const char*, void*), void* ctx) {
    return zrt::list_dir(path, each, ctx);
}
const char* sx_getenv(const char* name) {
    return zrt::getenv(name);
}
void sx_exit(int status) {
    zrt::sys_exit(status);
}

} // namespace zsel
