// Host mapping of the box's system calls, for unit tests: libc underneath, the box's flag
// values translated. kill(-1, ...) and reboot are refused unless this process is the init
// of its own PID namespace, so a test can never signal or restart the machine it runs on.
#include "sys.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/reboot.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

extern char** environ;

namespace zrt {

namespace {
// Turns libc's -1 plus errno into the single negative result that callers expect. It must wrap the
// call directly, since another libc call in between could change errno.
int res(long r) {
    return r < 0 ? -errno : static_cast<int>(r);
}

// The two access-mode bits are equal on both sides and pass through; each other flag is mapped by
// name. Passing them raw would change their meaning: the box's kODirectory has the value of
// O_DIRECT on x86-64. Bits not listed here are dropped.
int host_flags(int f) {
    int h = f & 3;
    if (f & kOCreat)
        h |= O_CREAT;
    if (f & kOExcl)
        h |= O_EXCL;
    if (f & kOTrunc)
        h |= O_TRUNC;
    if (f & kOAppend)
        h |= O_APPEND;
    if (f & kONonBlock)
        h |= O_NONBLOCK;
    if (f & kODirectory)
        h |= O_DIRECTORY;
    if (f & kONoFollow)
        h |= O_NOFOLLOW;
    return h;
}

// Device numbers in the box kernel's encoding (FileStat::rdev).
u32 box_dev(dev_t d) {
    u32 maj = major(d);
    u32 min = minor(d);
    // The low eight minor bits stay at the bottom and the rest go above the major: major 8, minor
    // 0x123 gives 0x23 | 0x800 | 0x100000 = 0x100823.
    return (min & 0xff) | (maj << 8) | ((min & ~0xffu) << 12);
}
dev_t host_dev(u32 d) {
    // Inverse of box_dev: 0x100823 gives major 8 from bits 8 to 19, and minor 0x23 | 0x100 =
    // 0x123. Change both together, or sys_mknod will not accept what sys_stat reported.
    return makedev((d & 0xfff00) >> 8, (d & 0xff) | ((d >> 12) & 0xfff00));
}

void from_stat(const struct stat& s, FileStat* st) {
    st->dev = s.st_dev;
    st->ino = s.st_ino;
    st->mode = s.st_mode;
    st->nlink = static_cast<u32>(s.st_nlink);
    st->uid = s.st_uid;
    st->gid = s.st_gid;
    st->size = static_cast<u64>(s.st_size);
    st->rdev = box_dev(s.st_rdev);
    // FileStat keeps times in 32 bits, so the host's wider values are narrowed here.
    st->atime = static_cast<s32>(s.st_atime);
    st->mtime = static_cast<s32>(s.st_mtime);
}

// Process 1 is the init of its PID namespace. sys_kill and sys_reboot ask this before they do
// anything that reaches beyond the test.
bool namespace_init() {
    return ::getpid() == 1;
}
} // namespace

char** env() {
    return environ;
}

int sys_open(const char* path, int flags, int mode) {
    return res(::open(path, host_flags(flags), mode));
}
int sys_close(int fd) {
    return res(::close(fd));
}
int sys_read(int fd, void* buf, u32 n) {
    return res(::read(fd, buf, n));
}
int sys_write(int fd, const void* buf, u32 n) {
    return res(::write(fd, buf, n));
}
int sys_lseek(int fd, s32 off, int whence) {
    off_t r = ::lseek(fd, off, whence);
    if (r < 0)
        return -errno;
    // The host's offset is 64 bits wide, so the box's limit is imposed by hand; 0x7fffffff itself
    // still passes.
    if (r > 0x7fffffff)
        return -kEOverflow;
    return static_cast<int>(r);
}
// The position goes through pos because an int result could not carry it; the result is only 0 or
// the error. A null pos is allowed and drops the position.
int sys_llseek(int fd, s64 off, int whence, s64* pos) {
    off_t r = ::lseek(fd, off, whence);
    if (r < 0)
        return -errno;
    if (pos)
        *pos = r;
    return 0;
}
int sys_ioctl(int fd, u32 request, ulong arg) {
    return res(::ioctl(fd, request, arg));
}
int sys_stat(const char* path, FileStat* st) {
    struct stat s;
    if (::stat(path, &s) < 0)
        return -errno;
    from_stat(s, st);
    return 0;
}
int sys_lstat(const char* path, FileStat* st) {
    struct stat s;
    // Describes a symbolic link itself, where sys_stat describes its target.
    if (::lstat(path, &s) < 0)
        return -errno;
    from_stat(s, st);
    return 0;
}
int sys_fstat(int fd, FileStat* st) {
    struct stat s;
    if (::fstat(fd, &s) < 0)
        return -errno;
    from_stat(s, st);
    return 0;
}
namespace {
void from_statfs(const struct statfs& s, FsStat* st) {
    st->bsize = static_cast<u64>(s.f_bsize);
    st->blocks = s.f_blocks;
    st->bfree = s.f_bfree;
    st->bavail = s.f_bavail;
    st->files = s.f_files;
    st->ffree = s.f_ffree;
    st->namelen = static_cast<u64>(s.f_namelen);
}
} // namespace
int sys_statfs(const char* path, FsStat* st) {
    struct statfs s;
    if (::statfs(path, &s) < 0)
        return -errno;
    // Behave as the box's 32-bit call: figures that do not fit are refused.
    u64 big = static_cast<u64>(s.f_blocks) | s.f_bfree | s.f_bavail | static_cast<u64>(s.f_bsize) |
              static_cast<u64>(s.f_frsize);
    // The figures were ORed together, so one shift finds a high bit in any of them: 0x100000000
    // blocks alone is enough for the refusal.
    if (big >> 32)
        return -kEOverflow;
    from_statfs(s, st);
    return 0;
}
// Uses the same libc call as sys_statfs but without the range test, so figures refused there
// arrive here in full.
int sys_statfs64(const char* path, FsStat* st) {
    struct statfs s;
    if (::statfs(path, &s) < 0)
        return -errno;
    from_statfs(s, st);
    return 0;
}
int sys_mkdir(const char* path, int mode) {
    return res(::mkdir(path, mode));
}
int sys_rmdir(const char* path) {
    return res(::rmdir(path));
}
int sys_unlink(const char* path) {
    return res(::unlink(path));
}
int sys_rename(const char* from, const char* to) {
    return res(::rename(from, to));
}
int sys_chmod(const char* path, int mode) {
    return res(::chmod(path, mode));
}
int sys_symlink(const char* target, const char* path) {
    return res(::symlink(target, path));
}
int sys_readlink(const char* path, char* buf, u32 n) {
    return res(::readlink(path, buf, n));
}
int sys_getdents(int fd, void* buf, u32 n) {
    // x86-64 still has the old call with the same record layout (ulong ino, off, u16 len).
    return res(::syscall(SYS_getdents, fd, buf, n));
}
int sys_nanosleep(const TimeSpec* req, TimeSpec* rem) {
    struct timespec a {
        req->sec, req->nsec
    };
    // Starts at zero so that rem gets a defined value even when the failure was not an
    // interruption and libc left b alone.
    struct timespec b {
        0, 0
    };
    int r = ::nanosleep(&a, &b);
    if (r < 0) {
        r = -errno;
        // rem is written only after a failure; sleep_ms reads it only after -kEIntr.
        if (rem) {
            rem->sec = b.tv_sec;
            rem->nsec = b.tv_nsec;
        }
    }
    return r;
}
int sys_fork() {
    return res(::fork());
}
// A plain fork: the child works on its own copy of memory, and the parent does not wait for its
// execve or exit.
int sys_vfork() {
    return res(::fork());
}
int sys_execve(const char* path, char* const argv[], char* const envp[]) {
    return res(::execve(path, argv, envp));
}
int sys_wait4(int pid, int* status, int options) {
    return res(::wait4(pid, status, options, nullptr));
}
int sys_kill(int pid, int sig) {
    // Only the broadcast to every process is held back; single processes and groups are signalled
    // as asked.
    if (pid == -1 && !namespace_init())
        return -kEPerm;
    return res(::kill(pid, sig));
}
int sys_getpid() {
    return ::getpid();
}
int sys_setpgid(int pid, int pgid) {
    return res(::setpgid(pid, pgid));
}
// Calls the kernel directly because libc's wrapper returns the nice value itself, whose negative
// values res would take for errors. Nice 0 gives 20, and nice -20 gives 40.
int sys_getpriority(int which, int who) {
    // Kernel form: 20 - nice.
    return res(::syscall(SYS_getpriority, which, who));
}
int sys_setpriority(int which, int who, int nice) {
    // Takes the plain nice value, not the 20 - nice form that sys_getpriority returns.
    return res(::setpriority(static_cast<__priority_which_t>(which), static_cast<id_t>(who), nice));
}
int sys_sync() {
    ::sync();
    return 0;
}
int sys_reboot(u32 magic1, u32 magic2, u32 cmd) {
    // Refused before the kernel is entered, whatever the magic numbers and command are.
    if (!namespace_init())
        return -kEPerm;
    return res(::syscall(SYS_reboot, magic1, magic2, cmd, nullptr));
}
int sys_dup2(int from, int to) {
    return res(::dup2(from, to));
}
int sys_pipe(int fds[2]) {
    return res(::pipe(fds));
}
int sys_chdir(const char* path) {
    return res(::chdir(path));
}
void* sys_mmap(void* addr, u32 len, int prot, int flags, int fd, u32 off, int* err) {
    void* r = ::mmap(addr, len, prot, flags, fd, off);
    // Failure is MAP_FAILED, not null, so it is translated. The error number goes to *err as a
    // positive value, unlike the negative results elsewhere, and err may be null. Protection and
    // flags need no translation.
    if (r == MAP_FAILED) {
        if (err)
            *err = errno;
        return nullptr;
    }
    return r;
}
int sys_munmap(void* addr, u32 len) {
    return res(::munmap(addr, len));
}
int sys_signal_ignore(int sig, bool ignore) {
    // signal returns the previous handler, so only SIG_ERR counts as failure.
    return ::signal(sig, ignore ? SIG_IGN : SIG_DFL) == SIG_ERR ? -errno : 0;
}
// _exit runs no exit handlers and flushes no stdio buffers. This matters in the child of
// run_shell, which holds copies of the parent's unflushed output and would write it a second time.
void sys_exit(int status) {
    ::_exit(status);
}

int sys_mknod(const char* path, int mode, u32 dev) {
    // mode carries the kind bits along with the permissions; dev means something only for device
    // nodes.
    return res(::mknod(path, static_cast<mode_t>(mode), host_dev(dev)));
}
int sys_lchown(const char* path, u32 uid, u32 gid) {
    return res(::lchown(path, uid, gid));
}
int sys_fchown(int fd, u32 uid, u32 gid) {
    return res(::fchown(fd, uid, gid));
}
int sys_fchmod(int fd, int mode) {
    return res(::fchmod(fd, static_cast<mode_t>(mode)));
}
int sys_utime(const char* path, s32 atime, s32 mtime) {
    struct utimbuf t {
        atime, mtime
    };
    return res(::utime(path, &t));
}
int sys_umask(int mask) {
    // umask cannot fail and returns the previous mask, so there is no errno to look at.
    return static_cast<int>(::umask(static_cast<mode_t>(mask)));
}

} // namespace zrt
