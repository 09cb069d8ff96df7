// System calls of the on-box programs. On the box each is the kernel's call by its PowerPC
// number, and only calls a 2.4 kernel has are used; the host build maps them onto libc so
// that the same programs run in unit tests. Every result below 0 is minus the error number.
//
// Flags, modes and signal numbers are the box's values; the host layer translates them.
#pragma once

#include "types.h"

namespace zrt {

// open flags (PowerPC kernel values)
constexpr int kORdOnly = 0;
constexpr int kOWrOnly = 1;
constexpr int kORdWr = 2;
constexpr int kOCreat = 0100;
constexpr int kOExcl = 0200;
constexpr int kOTrunc = 01000;
constexpr int kOAppend = 02000;
constexpr int kONonBlock = 04000;
constexpr int kODirectory = 040000;
constexpr int kONoFollow = 0100000; // x86-64 has 0400000 (PowerPC's O_DIRECT)

constexpr int kSeekSet = 0;
constexpr int kSeekCur = 1;
constexpr int kSeekEnd = 2;

// error numbers (the same on the box and on x86-64 Linux)
constexpr int kEPerm = 1;
constexpr int kENoEnt = 2;
constexpr int kEIntr = 4;
constexpr int kEIo = 5;
constexpr int kENxio = 6;
constexpr int kEBadF = 9;
constexpr int kENoMem = 12;
constexpr int kEAcces = 13;
constexpr int kEFault = 14;
constexpr int kEExist = 17;
constexpr int kENotDir = 20;
constexpr int kEIsDir = 21;
constexpr int kEInval = 22;
constexpr int kEMFile = 24;
constexpr int kENoTty = 25;
constexpr int kEFBig = 27;
constexpr int kENoSpc = 28;
constexpr int kENoSys = 38;
constexpr int kELoop = 40;
constexpr int kEOverflow = 75;

constexpr int kSigHup = 1;
constexpr int kSigInt = 2;
constexpr int kSigKill = 9;
constexpr int kSigPipe = 13;
constexpr int kSigTerm = 15;
constexpr int kSigChld = 17;

constexpr u32 kRebootMagic1 = 0xfee1dead;
constexpr u32 kRebootMagic2 = 672274793;
constexpr u32 kRebootRestart = 0x01234567;
constexpr u32 kRebootHalt = 0xCDEF0123;
constexpr u32 kRebootPowerOff = 0x4321FEDC;

constexpr int kPrioProcess = 0;

// Kind bits of a file mode
constexpr u32 kSIfMt = 0170000;
constexpr u32 kSIfDir = 0040000;
constexpr u32 kSIfReg = 0100000;
constexpr u32 kSIfLnk = 0120000;
constexpr u32 kSIfChr = 0020000;
constexpr u32 kSIfBlk = 0060000;

// What the programs read of a file's status (from stat64/fstat64/lstat64).
// rdev is a device number as the box kernel's mknod takes it: minor & 0xff, major << 8,
// (minor & ~0xff) << 12 (what 2.6 calls new_encode_dev; for the 16-bit numbers of a 2.4
// kernel the same value).
struct FileStat {
    u64 dev; // with ino: the file's identity
    u64 ino;
    u32 mode;
    u32 nlink;
    u32 uid;
    u32 gid;
    u64 size;
    u64 rdev;
    s32 atime;
    s32 mtime;
};

// The file-system figures of statfs/statfs64, widened.
struct FsStat {
    u64 bsize;
    u64 blocks;
    u64 bfree;
    u64 bavail;
    u64 files;
    u64 ffree;
    u64 namelen;
};

struct TimeSpec {
    long sec;
    long nsec;
};

int sys_open(const char* path, int flags, int mode = 0644);
int sys_close(int fd);
int sys_read(int fd, void* buf, u32 n);
int sys_write(int fd, const void* buf, u32 n);
// 32-bit seek (lseek); results above 2 GiB come back as -kEOverflow.
int sys_lseek(int fd, s32 off, int whence);
// 64-bit seek (_llseek); the new position in *pos.
int sys_llseek(int fd, s64 off, int whence, s64* pos);
int sys_ioctl(int fd, u32 request, ulong arg);
int sys_stat(const char* path, FileStat* st);
int sys_lstat(const char* path, FileStat* st);
int sys_fstat(int fd, FileStat* st);
// statfs; -kEOverflow when the figures do not fit its 32-bit fields (2.6 kernels only).
int sys_statfs(const char* path, FsStat* st);
// statfs64: 2.6 kernels only, so call it only after statfs reported kEOverflow.
int sys_statfs64(const char* path, FsStat* st);
int sys_mkdir(const char* path, int mode);
int sys_rmdir(const char* path);
int sys_unlink(const char* path);
int sys_rename(const char* from, const char* to);
int sys_chmod(const char* path, int mode);
int sys_symlink(const char* target, const char* path);
int sys_readlink(const char* path, char* buf, u32 n);
// Old getdents: records { ulong ino; ulong off; u16 reclen; char name[] } in buf (the host
// build delivers the same layout). Use DirReader (dir.h) rather than this directly.
int sys_getdents(int fd, void* buf, u32 n);
int sys_nanosleep(const TimeSpec* req, TimeSpec* rem);
int sys_fork();
int sys_vfork();
int sys_execve(const char* path, char* const argv[], char* const envp[]);
// wait4; the raw wait status in *status.
int sys_wait4(int pid, int* status, int options);
int sys_kill(int pid, int sig);
int sys_getpid();
int sys_setpgid(int pid, int pgid);
// Niceness: getpriority gives the kernel's 20 - nice (1..40).
int sys_getpriority(int which, int who);
int sys_setpriority(int which, int who, int nice);
int sys_sync();
int sys_reboot(u32 magic1, u32 magic2, u32 cmd);
int sys_dup2(int from, int to);
int sys_pipe(int fds[2]);
int sys_chdir(const char* path);
// mmap (old PowerPC call 90, byte offset) and munmap; prot/flags as on x86-64 and PowerPC.
constexpr int kProtRead = 1;
constexpr int kProtWrite = 2;
constexpr int kMapShared = 1;
constexpr int kMapPrivate = 2;
constexpr int kMapAnonymous = 0x20;
// The mapping's address, or null with the error number in *err.
void* sys_mmap(void* addr, u32 len, int prot, int flags, int fd, u32 off, int* err);
int sys_munmap(void* addr, u32 len);
// Sets the signal's disposition to ignored (ignore = true) or default (old sigaction).
int sys_signal_ignore(int sig, bool ignore);
[[noreturn]] void sys_exit(int status);

// --- Creating files as an archive or another tree describes them (ztcp, unc) ---
constexpr u32 kSIfIfo = 0010000;
constexpr u32 kSIfSock = 0140000;
constexpr int kEBusy = 16;
constexpr int kERoFs = 30;
constexpr int kENameTooLong = 36;
// dev in the encoding of FileStat::rdev.
int sys_mknod(const char* path, int mode, u32 dev);
// Owner of path itself, never of what a symbolic link points to.
int sys_lchown(const char* path, u32 uid, u32 gid);
int sys_fchown(int fd, u32 uid, u32 gid);
int sys_fchmod(int fd, int mode);
// Access and modification times in seconds (follows symbolic links, as utime(2) does).
int sys_utime(const char* path, s32 atime, s32 mtime);
int sys_umask(int mask);

// The process environment (as passed to main's caller).
char** env();
// Value of an environment variable, or null.
const char* getenv(const char* name);

// Sleeps ms milliseconds (nanosleep, restarted after signals).
void sleep_ms(u32 ms);

// Runs "/bin/sh -c line" and waits; returns the exit status, 128 + signal when killed,
// or a negative error when the shell could not be started.
int run_shell(const char* line);

} // namespace zrt
