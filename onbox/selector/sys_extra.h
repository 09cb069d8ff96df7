// The system calls under the selector's two backends. On the box they are the kernel's
// calls by number (a 2.4 kernel has every one); the host build maps them onto libc.
// Results below 0 are minus the error number.
#pragma once

namespace zsel {

int sx_open(const char* path, int flags, int mode);
int sx_close(int fd);
int sx_read(int fd, void* buf, int n);
int sx_write(int fd, const void* buf, int n);
int sx_ioctl(int fd, unsigned int request, unsigned long arg);
// Shared read/write mapping of fd (fd < 0: private anonymous memory).
void* sx_mmap(int fd, unsigned int len, int* err);
int sx_munmap(void* p, unsigned int len);
int sx_file_size(int fd);
int sx_lexists(const char* path);
int sx_rename(const char* from, const char* to);
int sx_unlink(const char* path);
int sx_mkdir(const char* path, int mode);
int sx_chmod(const char* path, int mode);
// Block size and block count of the file system holding path.
int sx_statfs(const char* path, unsigned long long* bsize, unsigned long long* blocks);
// Runs "/bin/sh -c line" and waits; returns the exit status (128 + signal when killed).
int sx_shell(const char* line);
void sx_sleep_ms(int ms);
// Names in a folder, one call per name; returns the count or < 0 when it is no folder.
int sx_list_dir(const char* path, void (*each)(const char* name, void* ctx), void* ctx);
const char* sx_getenv(const char* name);
void sx_exit(int status);

} // namespace zsel
