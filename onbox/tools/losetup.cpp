// losetup LOOP FILE binds the loop device LOOP to FILE; losetup -d LOOP unbinds it.
// The loop ioctls of Linux 2.4 and 2.6 through the device layer; nothing is printed on
// success, one line on standard error and status 1 on failure.
#include "dev.h"
#include "err_text.h"
#include "out.h"
#include "str.h"
#include "sys.h"

using namespace zrt;

namespace {

int say(const char* what, const char* why) {
    err_line("losetup", what, why);
    return 1;
}

int bind(const char* loop, const char* file) {
    const char* which = file;
    const int r = loop_bind(loop, file, &which);
    if (r == -kEBusy && which == loop)
        return say(loop, "device is busy");
    if (r < 0)
        return say(which, error_text(-r));
    return 0;
}

int unbind(const char* loop) {
    const int r = loop_unbind(loop);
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
