// The device layer: every fixed path of the box (MTD partitions, the front processor,
// the hand-over files under /tmp) is opened through it. Two backends, chosen at build time:
//   dev_real.cpp  the box's drivers: MTD and front-processor requests with the PowerPC
//                 ioctl numbers;
//   dev_sim.cpp   plain files under a root folder ($ZT_SIM_ROOT, or "/" when unset) with
//                 the behaviour of NOR flash (see README.md for the files it reads).
// Handles are descriptors: sys_read/sys_write work on them for plain files, but MTD data
// must go through dev_read/dev_write so that the simulation can model the flash.
#pragma once

#include "types.h"

namespace zrt {

struct MtdInfo {
    u32 size;      // bytes
    u32 erasesize; // bytes
};

// MTD requests of the box (PowerPC encodings).
constexpr u32 kMemGetInfo = 0x40204D01;
constexpr u32 kMemErase = 0x80084D02;
// Front-processor request that restarts the box.
constexpr u32 kFpIoctlReboot = 2;

// True in the simulation build.
bool dev_simulated();
// The host path behind a box path (the path itself on the box); buf holds at least 256.
// Null when it does not fit into buf.
const char* dev_path(const char* box_path, char* buf, u32 cap);

int dev_open(const char* box_path, int flags, int mode = 0644);
// open_regular and create_new (safe_file.h) for a box path: the hand-over files in /tmp.
int dev_open_regular(const char* box_path, int flags);
int dev_create_new(const char* box_path, int mode);
int dev_close(int h);
int dev_read(int h, void* buf, u32 n);
int dev_write(int h, const void* buf, u32 n);
// dev_read/dev_write until n bytes, end of data or an error (bytes done, or minus the
// error when nothing was done).
int read_full_dev(int h, void* buf, u32 n);
int write_full_dev(int h, const void* buf, u32 n);
// 64-bit seek; the new position in *pos (may be null).
int dev_seek(int h, s64 off, int whence, s64* pos);
int mtd_getinfo(int h, MtdInfo* info);
// Erases [start, start + len); both must be erase-block aligned.
int mtd_erase(int h, u32 start, u32 len);
// A front-processor request with its argument passed directly.
int fp_request(int h, u32 request, ulong arg);
// Signal to every process (kill -1) and reboot(2) with the reboot magic numbers; the
// simulation only records them (a simulated box must not signal the machine it runs on).
int dev_kill_all(int sig);
int dev_reboot(u32 cmd);
// Runs the program at a box path through the shell ("/bin/sh -c path") and waits.
int dev_run(const char* box_path);

// Binds the loop device at box path loop to the file (LOOP_SET_FD), opened read-write when
// allowed, else read-only; -kEBusy when the device is bound already; *which names the path a
// failure is about. Unbinds it (LOOP_CLR_FD); -kENxio when it is not bound.
int loop_bind(const char* loop, const char* file, const char** which);
int loop_unbind(const char* loop);
// Opens a plain path read-write when allowed, else read-only (a file on a read-only medium),
// as the loop driver takes the file.
int open_read_write(const char* path);

} // namespace zrt
