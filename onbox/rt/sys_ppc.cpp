// The system calls on the box: PowerPC numbers, r0 = number, r3..r8 = arguments, `sc`;
// on return cr0.SO set means failure with the positive error number in r3.
// Every number here is a call that a 2.4 kernel has, except statfs64 (see sys.h).
#include "sys.h"

namespace zrt {

namespace {

// The type is fixed to long to match the register that sc loads the number into. A wrong number
// would not fail to build; it would run a different call.
enum : long {
    kNrExit = 1,
    kNrFork = 2,
    kNrRead = 3,
    kNrWrite = 4,
    kNrOpen = 5,
    kNrClose = 6,
    kNrUnlink = 10,
    kNrExecve = 11,
    kNrChdir = 12,
    kNrChmod = 15,
    kNrLseek = 19,
    kNrGetpid = 20,
    kNrSync = 36,
    kNrKill = 37,
    kNrRename = 38,
    kNrMkdir = 39,
    kNrRmdir = 40,
    kNrPipe = 42,
    kNrIoctl = 54,
    kNrSetpgid = 57,
    kNrDup2 = 63,
    kNrSigaction = 67,
    kNrSymlink = 83,
    kNrReadlink = 85,
    kNrReboot = 88,
    kNrMmap = 90,
    kNrMunmap = 91,
    kNrGetpriority = 96,
    kNrSetpriority = 97,
    kNrStatfs = 99,
    kNrWait4 = 114,
    kNrLlseek = 140,
    kNrGetdents = 141,
    kNrNanosleep = 162,
    kNrVfork = 189,
    kNrStat64 = 195,
    kNrLstat64 = 196,
    kNrFstat64 = 197,
    kNrStatfs64 = 252, // 2.6 only
    // creating files as an archive describes them
    kNrMknod = 14,
    kNrLchown = 16,
    kNrUtime = 30,
    kNrUmask = 60,
    kNrFchmod = 94,
    kNrFchown = 95,
};

// Every call in this file enters the kernel here. Unused arguments go in as 0, and the result is
// the kernel's value or minus the error number.
long sc(long nr, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    register long r0 __asm__("r0") = nr;
    register long r3 __asm__("r3") = a;
    register long r4 __asm__("r4") = b;
    register long r5 __asm__("r5") = c;
    register long r6 __asm__("r6") = d;
    register long r7 __asm__("r7") = e;
    register long r8 __asm__("r8") = f;
    // bns skips the negation when SO is clear, so a success keeps r3 as it is, while a missing
    // file (error 2) becomes -2. The argument registers are listed as outputs too because the
    // kernel may change them. The "memory" entry makes the compiler store buffers before the call
    // and reload them after it, since it sees their addresses only as numbers.
    __asm__ __volatile__("sc\n\t"
                         "bns+ 1f\n\t"
                         "neg %1,%1\n"
                         "1:"
                         : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5), "+r"(r6), "+r"(r7), "+r"(r8)
                         :
                         : "memory", "cr0", "r9", "r10", "r11", "r12", "ctr", "xer");
    return r3;
}

// Pointers travel as long, which has the same 32 bits on the box.
long p(const void* x) {
    return reinterpret_cast<long>(x);
}

// Builds the value from single bytes, highest first as the box stores them, so off needs no
// alignment: 00 00 01 02 gives 0x102.
u32 get32(const u8* b, int off) {
    return (u32(b[off]) << 24) | (u32(b[off + 1]) << 16) | (u32(b[off + 2]) << 8) | b[off + 3];
}
u64 get64(const u8* b, int off) {
    // The high word comes first in memory; it is widened before the shift so that its bits are not
    // lost.
    return (u64(get32(b, off)) << 32) | get32(b, off + 4);
}

// Kernel struct stat64 of 32-bit PowerPC: dev at 0, ino 8, mode 16, nlink 20, uid 24,
// gid 28, rdev 32, size 48, atime 72, mtime 80.
void from_stat64(const u8* b, FileStat* st) {
    st->dev = get64(b, 0);
    st->ino = get64(b, 8);
    st->mode = get32(b, 16);
    st->nlink = get32(b, 20);
    st->uid = get32(b, 24);
    st->gid = get32(b, 28);
    st->rdev = get64(b, 32);
    st->size = get64(b, 48);
    st->atime = static_cast<s32>(get32(b, 72));
    st->mtime = static_cast<s32>(get32(b, 80));
}

// Shared by the three stat calls; arg is a path address or a descriptor, depending on nr. *st
// stays untouched on failure. buf must hold the kernel's whole structure, not just the part up to
// byte 83 that from_stat64 reads.
int do_stat(long nr, long arg, FileStat* st) {
    alignas(8) u8 buf[128];
    long r = sc(nr, arg, p(buf));
    if (r < 0)
        return static_cast<int>(r);
    from_stat64(buf, st);
    return 0;
}

} // namespace

int sys_open(const char* path, int flags, int mode) {
    // The flags go in unchanged because the kO constants already are this kernel's values.
    return static_cast<int>(sc(kNrOpen, p(path), flags, mode));
}
int sys_close(int fd) {
    return static_cast<int>(sc(kNrClose, fd));
}
int sys_read(int fd, void* buf, u32 n) {
    // May return fewer bytes than n, and 0 at end of file; a caller that needs all n has to loop.
    return static_cast<int>(sc(kNrRead, fd, p(buf), static_cast<long>(n)));
}
int sys_write(int fd, const void* buf, u32 n) {
    // Can also be a partial count, so the rest must be written by a further call.
    return static_cast<int>(sc(kNrWrite, fd, p(buf), static_cast<long>(n)));
}
int sys_lseek(int fd, s32 off, int whence) {
    long r = sc(kNrLseek, fd, off, whence);
    return static_cast<int>(r);
}
int sys_llseek(int fd, s64 off, int whence, s64* pos) {
    alignas(8) u8 res[8];
    // The offset goes to the kernel as two 32-bit halves, high one first. Unsigned arithmetic
    // keeps the bits of a negative offset: -1 becomes 0xffffffff twice.
    u64 u = static_cast<u64>(off);
    long r = sc(kNrLlseek, fd, static_cast<long>(u >> 32), static_cast<long>(u & 0xffffffffu),
                p(res), whence);
    if (r < 0)
        return static_cast<int>(r);
    // res is filled only when the call succeeded, so it is read after the error check.
    if (pos)
        *pos = static_cast<s64>(get64(res, 0));
    return 0;
}
int sys_ioctl(int fd, u32 request, ulong arg) {
    return static_cast<int>(sc(kNrIoctl, fd, static_cast<long>(request), static_cast<long>(arg)));
}
int sys_stat(const char* path, FileStat* st) {
    return do_stat(kNrStat64, p(path), st);
}
int sys_lstat(const char* path, FileStat* st) {
    return do_stat(kNrLstat64, p(path), st);
}
int sys_fstat(int fd, FileStat* st) {
    return do_stat(kNrFstat64, fd, st);
}
int sys_statfs(const char* path, FsStat* st) {
    // struct statfs of 32-bit PowerPC: 32-bit fields type, bsize, blocks, bfree, bavail,
    // files, ffree, fsid[2], namelen, frsize, spare[5].
    alignas(8) u8 b[64];
    long r = sc(kNrStatfs, p(path), p(b));
    if (r < 0)
        return static_cast<int>(r);
    st->bsize = get32(b, 4);
    st->blocks = get32(b, 8);
    st->bfree = get32(b, 12);
    st->bavail = get32(b, 16);
    st->files = get32(b, 20);
    st->ffree = get32(b, 24);
    // fsid takes two words at 28 and 32, which puts namelen at 36 and not at 28.
    st->namelen = get32(b, 36);
    return 0;
}
int sys_statfs64(const char* path, FsStat* st) {
    // struct statfs64: u32 type, bsize; u64 blocks, bfree, bavail, files, ffree; fsid;
    // u32 namelen, frsize, spare[5]; 88 bytes with its alignment.
    alignas(8) u8 b[88];
    // The kernel compares this size with its own structure and answers -kEInval when they differ,
    // so b has to stay exactly 88 bytes.
    long r = sc(kNrStatfs64, p(path), sizeof b, p(b));
    if (r < 0)
        return static_cast<int>(r);
    st->bsize = get32(b, 4);
    st->blocks = get64(b, 8);
    st->bfree = get64(b, 16);
    st->bavail = get64(b, 24);
    st->files = get64(b, 32);
    st->ffree = get64(b, 40);
    // Two words, five 64-bit figures and the 8-byte fsid come before it: 8 + 40 + 8 = 56.
    st->namelen = get32(b, 56);
    return 0;
}
int sys_mkdir(const char* path, int mode) {
    return static_cast<int>(sc(kNrMkdir, p(path), mode));
}
int sys_rmdir(const char* path) {
    return static_cast<int>(sc(kNrRmdir, p(path)));
}
int sys_unlink(const char* path) {
    return static_cast<int>(sc(kNrUnlink, p(path)));
}
int sys_rename(const char* from, const char* to) {
    return static_cast<int>(sc(kNrRename, p(from), p(to)));
}
int sys_chmod(const char* path, int mode) {
    return static_cast<int>(sc(kNrChmod, p(path), mode));
}
int sys_symlink(const char* target, const char* path) {
    return static_cast<int>(sc(kNrSymlink, p(target), p(path)));
}
int sys_readlink(const char* path, char* buf, u32 n) {
    return static_cast<int>(sc(kNrReadlink, p(path), p(buf), static_cast<long>(n)));
}
int sys_getdents(int fd, void* buf, u32 n) {
    return static_cast<int>(sc(kNrGetdents, fd, p(buf), static_cast<long>(n)));
}
int sys_nanosleep(const TimeSpec* req, TimeSpec* rem) {
    // The kernel reads and writes TimeSpec directly, so its two longs must keep their order and
    // size. After a signal the result is -kEIntr and rem holds the time left.
    return static_cast<int>(sc(kNrNanosleep, p(req), p(rem)));
}
int sys_fork() {
    // Returns twice: 0 in the child, the child's process id in the parent.
    return static_cast<int>(sc(kNrFork));
}
int sys_vfork() {
    // Only for a child that calls execve or sys_exit at once.
    return static_cast<int>(sc(kNrVfork));
}
int sys_execve(const char* path, char* const argv[], char* const envp[]) {
    // Comes back only on failure; both arrays must end with a null pointer.
    return static_cast<int>(sc(kNrExecve, p(path), p(argv), p(envp)));
}
int sys_wait4(int pid, int* status, int options) {
    // The last argument would receive resource usage; 0 asks for none.
    return static_cast<int>(sc(kNrWait4, pid, p(status), options, 0));
}
int sys_kill(int pid, int sig) {
    return static_cast<int>(sc(kNrKill, pid, sig));
}
int sys_getpid() {
    return static_cast<int>(sc(kNrGetpid));
}
int sys_setpgid(int pid, int pgid) {
    return static_cast<int>(sc(kNrSetpgid, pid, pgid));
}
int sys_getpriority(int which, int who) {
    // The kernel's 20 - nice is never negative, so it cannot be mistaken for an error.
    return static_cast<int>(sc(kNrGetpriority, which, who));
}
int sys_setpriority(int which, int who, int nice) {
    // Takes nice itself: a value of 5 set here reads back as 15 from sys_getpriority.
    return static_cast<int>(sc(kNrSetpriority, which, who, nice));
}
int sys_sync() {
    return static_cast<int>(sc(kNrSync));
}
int sys_reboot(u32 magic1, u32 magic2, u32 cmd) {
    // Constants such as 0xfee1dead turn negative as a 32-bit long, but the register holds the same
    // bits.
    return static_cast<int>(sc(kNrReboot, static_cast<long>(magic1), static_cast<long>(magic2),
                               static_cast<long>(cmd)));
}
int sys_dup2(int from, int to) {
    return static_cast<int>(sc(kNrDup2, from, to));
}
int sys_pipe(int fds[2]) {
    // The kernel stores the read end in fds[0] and the write end in fds[1].
    return static_cast<int>(sc(kNrPipe, p(fds)));
}
int sys_chdir(const char* path) {
    return static_cast<int>(sc(kNrChdir, p(path)));
}
void* sys_mmap(void* addr, u32 len, int prot, int flags, int fd, u32 off, int* err) {
    // The result must not be tested with r < 0 as elsewhere: a mapping at 0x90000000 is a success,
    // while -12 is error 12.
    long r = sc(kNrMmap, p(addr), static_cast<long>(len), prot, flags, fd, static_cast<long>(off));
    // Addresses above 2 GiB look negative; only -4095..-1 are errors.
    if (static_cast<ulong>(r) >= static_cast<ulong>(-4095l)) {
        if (err)
            *err = static_cast<int>(-r);
        return nullptr;
    }
    return reinterpret_cast<void*>(r);
}
int sys_munmap(void* addr, u32 len) {
    return static_cast<int>(sc(kNrMunmap, p(addr), static_cast<long>(len)));
}
int sys_signal_ignore(int sig, bool ignore) {
    // Old sigaction: { handler; mask; flags; restorer }. SIG_IGN is 1, SIG_DFL 0, so no
    // handler code and no restorer are needed.
    ulong act[4] = {ignore ? 1ul : 0ul, 0, 0, 0};
    // The final 0 stands for the old action, which is not asked for, so the previous disposition
    // is not reported.
    return static_cast<int>(sc(kNrSigaction, sig, p(act), 0));
}
void sys_exit(int status) {
    // The loop keeps the promise of [[noreturn]]: control cannot run on into the caller even if
    // the call came back.
    for (;;)
        sc(kNrExit, status);
}

int sys_mknod(const char* path, int mode, u32 dev) {
    // dev is already in this kernel's encoding, so an rdev from FileStat can be passed on as it
    // is.
    return static_cast<int>(sc(kNrMknod, p(path), mode, static_cast<long>(dev)));
}
int sys_lchown(const char* path, u32 uid, u32 gid) {
    // An id of 0xffffffff (-1) leaves that owner or group unchanged.
    return static_cast<int>(sc(kNrLchown, p(path), static_cast<long>(uid), static_cast<long>(gid)));
}
int sys_fchown(int fd, u32 uid, u32 gid) {
    return static_cast<int>(sc(kNrFchown, fd, static_cast<long>(uid), static_cast<long>(gid)));
}
int sys_fchmod(int fd, int mode) {
    return static_cast<int>(sc(kNrFchmod, fd, mode));
}
int sys_utime(const char* path, s32 atime, s32 mtime) {
    long times[2] = {atime, mtime}; // struct utimbuf: actime, modtime
    // A structure is always passed, because a null pointer would set the current time instead.
    return static_cast<int>(sc(kNrUtime, p(path), p(times)));
}
int sys_umask(int mask) {
    // Returns the previous mask, the only way to learn it; keep the result to restore it later.
    return static_cast<int>(sc(kNrUmask, mask));
}

} // namespace zrt
