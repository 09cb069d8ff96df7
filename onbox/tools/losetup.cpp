// losetup LOOP FILE binds the loop device LOOP to FILE; losetup -d LOOP unbinds it.
// The loop ioctls of Linux 2.4 and 2.6; nothing is printed on success, one line on standard
// error and status 1 on failure.
#include "err_text.h"
#include "out.h"
#include "str.h"
#include "sys.h"

using namespace zrt;

namespace {

constexpr u32 kLoopSetFd = 0x4C00;
constexpr u32 kLoopClrFd = 0x4C01;

int say(const char* what, const char* why) {
    err_line("losetup", what, why);
    return 1;
}

// Read and write when allowed, else read only (a file on a read-only medium).
int open_rw(const char* path) {
    int fd = sys_open(path, kORdWr, 0);
    if (fd == -kEAcces || fd == -kERoFs)
        fd = sys_open(path, kORdOnly, 0);
    return fd;
}

int bind(const char* loop, const char* file) {
    int f = open_rw(file);
    if (f < 0)
        return say(file, error_text(-f));
    int l = open_rw(loop);
    if (l < 0)
        return say(loop, error_text(-l));
    int r = sys_ioctl(l, kLoopSetFd, static_cast<ulong>(f));
    sys_close(f);
    sys_close(l);
    if (r == -kEBusy)
        return say(loop, "device is busy");
    if (r < 0)
        return say(loop, error_text(-r));
    return 0;
}

int unbind(const char* loop) {
    int l = sys_open(loop, kORdOnly, 0);
    if (l < 0)
        return say(loop, error_text(-l));
    int r = sys_ioctl(l, kLoopClrFd, 0);
    sys_close(l);
    if (r == -kENxio)
        return say(loop, "not bound to a file");
    if (r == -kEBusy)
        return say(loop, "device is busy");
    if (r < 0)
        return say(loop, error_text(-r));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && str_eq(argv[1], "-d"))
        return unbind(argv[2]);
    if (argc == 3 && argv[1][0] != '-')
        return bind(argv[1], argv[2]);
    err_text("Usage: losetup LOOP FILE   binds the loop device LOOP to FILE\n"
             "       losetup -d LOOP     unbinds LOOP\n");
    return 1;
}
