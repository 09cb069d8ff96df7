// What the selector needs from the box: files, devices, shell lines, time. The box build
// links the real backend (system calls); tests and the simulated box link the simulation
// backend, which maps paths into a sandbox root and records every device request.
#pragma once

namespace zsel {

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;

// open flags as the box's kernel numbers them
constexpr int kRdOnly = 0;
constexpr int kWrOnly = 1;
constexpr int kRdWr = 2;
constexpr int kCreat = 0100;
constexpr int kTrunc = 01000;
constexpr int kAppend = 02000;
constexpr int kNonBlock = 04000;

// Results below 0 are minus the system's error number.
int plat_open(const char* path, int flags, int mode = 0644);
int plat_close(int fd);
int plat_read(int fd, void* buf, int n);
int plat_write(int fd, const void* buf, int n);
// Request with a value or a pointer passed directly.
int plat_ioctl(int fd, u32 request, unsigned long arg);
// Shared read/write mapping of a device; null on failure (error in *err).
void* plat_mmap(int fd, u32 len, int* err);
void plat_munmap(void* p, u32 len);
int plat_file_size(int fd);        // from the file's status; < 0 on failure
int plat_exists(const char* path); // 1 when the path names something (no follow)
int plat_rename(const char* from, const char* to);
int plat_unlink(const char* path);
// File-system size in KiB: (block size * blocks + 512) / 1024; < 0 on failure.
int plat_statfs_kib(const char* path, u64* kib);
// Runs a line through the box's shell and waits; returns its exit status.
int plat_shell(const char* line);
void plat_sleep_ms(int ms);
void* plat_alloc(u32 n); // null when no memory
void plat_free(void* p, u32 n);
void plat_out(int fd, const char* text); // plain text to standard output/error
// "prefix: system error text" on standard error
void plat_report(const char* prefix, int err);

} // namespace zsel
