// Host mapping of the selector's system calls, for tests.
#include "sys_extra.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace zsel {

namespace {
// Turns libc's -1 plus errno into minus the error number. The libc call must be the direct
// argument, so that nothing can change errno in between.
int res(long r) {
    return r < 0 ? -errno : static_cast<int>(r);
}

// The low two bits carry the access mode; the octal bits are mapped one by one because the host's
// O_ values may differ. For example 01101 becomes write-only, create and truncate. Bits not tested
// here are dropped.
int host_flags(int f) {
    int h = f & 3;
    if (f & 0100)
        h |= O_CREAT;
    if (f & 01000)
        h |= O_TRUNC;
    if (f & 02000)
        h |= O_APPEND;
    if (f & 04000)
        h |= O_NONBLOCK;
    return h;
}
} // namespace

int sx_open(const char* path, int flags, int mode) {
    return res(::open(path, host_flags(flags), mode));
}
int sx_close(int fd) {
    return res(::close(fd));
}
int sx_read(int fd, void* buf, int n) {
    return res(::read(fd, buf, n));
}
int sx_write(int fd, const void* buf, int n) {
    return res(::write(fd, buf, n));
}
int sx_ioctl(int fd, unsigned int request, unsigned long arg) {
    return res(::ioctl(fd, request, arg));
}
void* sx_mmap(int fd, unsigned int len, int* err) {
    void* p = fd < 0
                  ? ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                  : ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // mmap reports failure with MAP_FAILED, which is not null, while callers of this function test
    // for null.
    if (p == MAP_FAILED) {
        if (err)
            *err = errno;
        return nullptr;
    }
    return p;
}
int sx_munmap(void* p, unsigned int len) {
    return res(::munmap(p, len));
}
int sx_file_size(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -errno;
    return static_cast<int>(st.st_size);
}
int sx_lexists(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 ? 1 : 0;
}
int sx_rename(const char* from, const char* to) {
    return res(::rename(from, to));
}
int sx_unlink(const char* path) {
    return res(::unlink(path));
}
int sx_mkdir(const char* path, int mode) {
    return res(::mkdir(path, mode));
}
int sx_chmod(const char* path, int mode) {
    return res(::chmod(path, mode));
}
int sx_statfs(const char* path, unsigned long long* bsize, unsigned long long* blocks) {
    struct statfs st;
    // On failure neither output is written.
    if (::statfs(path, &st) != 0)
        return -errno;
    *bsize = st.f_bsize;
    *blocks = st.f_blocks;
    return 0;
}
int sx_shell(const char* line) {
    pid_t pid = ::fork();
    if (pid < 0)
        return -errno;
    if (pid == 0) {
        // The child comes past execv only when that fails. It then leaves with 127 through _exit,
        // which skips the parent's exit handlers and does not flush copied stdio buffers a second
        // time.
        const char* argv[] = {"/bin/sh", "-c", line, nullptr};
        ::execv("/bin/sh", const_cast<char**>(argv));
        ::_exit(127);
    }
    int st = 0;
    // A signal can interrupt the wait; without the retry st would still be 0 and read as a
    // successful exit.
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A shell killed by signal 9 gives 137, out of reach of ordinary small exit codes.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}
void sx_sleep_ms(int ms) {
    // Splits the time for nanosleep: 1500 ms gives 1 second and 500000000 nanoseconds.
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep stores the remaining time back into ts, so an interrupted sleep resumes and does
    // not start over.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
int sx_list_dir(const char* path, void (*each)(const char*, void*), void* ctx) {
    DIR* d = ::opendir(path);
    if (!d)
        return -errno;
    int n = 0;
    while (struct dirent* e = ::readdir(d)) {
        // The names "." and ".." are passed on and counted when readdir returns them. The name
        // belongs to the directory stream, so the callback must copy what it wants to keep.
        each(e->d_name, ctx);
        ++n;
    }
    ::closedir(d);
    return n;
}
const char* sx_getenv(const char* name) {
    return ::getenv(name);
}
void sx_exit(int status) {
    ::_exit(status);
}

} // namespace zsel
