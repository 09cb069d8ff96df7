// Start-up of a box program: the kernel enters _start with r1 pointing at argc, followed
// by argv[], a null, envp[] and a null. There is no C library, so this file also holds
// the few functions the compiler may call on its own (memcpy, memset, ...).
#include "sys.h"

int main(int argc, char** argv);

namespace zrt {
namespace {
char** g_env;
}
char** env() {
    return g_env;
}
} // namespace zrt

typedef void (*InitFn)();
extern "C" {
// Provided by the linker's default script for static programs.
extern InitFn __preinit_array_start[] __attribute__((weak, visibility("hidden")));
extern InitFn __preinit_array_end[] __attribute__((weak, visibility("hidden")));
extern InitFn __init_array_start[] __attribute__((weak, visibility("hidden")));
extern InitFn __init_array_end[] __attribute__((weak, visibility("hidden")));

[[noreturn]] __attribute__((used)) void zrt_start_c(long* sp) {
    int argc = static_cast<int>(sp[0]);
    char** argv = reinterpret_cast<char**>(sp + 1);
    zrt::g_env = argv + argc + 1;
    for (InitFn* f = __preinit_array_start; f < __preinit_array_end; ++f)
        (*f)();
    for (InitFn* f = __init_array_start; f < __init_array_end; ++f)
        (*f)();
    zrt::sys_exit(main(argc, argv));
}

// Keep the stack pointer as the kernel gave it for zrt_start_c, then align it to 16 bytes
// and give it an empty back chain before the first C++ frame.
__asm__(".text\n"
        ".globl _start\n"
        ".type _start,@function\n"
        "_start:\n"
        "\tmr 3,1\n"
        "\tclrrwi 1,1,4\n"
        "\tli 0,0\n"
        "\tstwu 1,-16(1)\n"
        "\tmtlr 0\n"
        "\tb zrt_start_c\n"
        ".size _start,.-_start\n");

void* memcpy(void* dst, const void* src, unsigned long n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    while (n--)
        *d++ = *s++;
    return dst;
}
void* memmove(void* dst, const void* src, unsigned long n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n--)
            *--d = *--s;
    }
    return dst;
}
void* memset(void* dst, int c, unsigned long n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    while (n--)
        *d++ = static_cast<unsigned char>(c);
    return dst;
}
int memcmp(const void* a, const void* b, unsigned long n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return 0;
}
unsigned long strlen(const char* s) {
    const char* e = s;
    while (*e)
        ++e;
    return static_cast<unsigned long>(e - s);
}

// C++ support without a C++ library: no exceptions, no RTTI, nothing allocated by new.
void __cxa_pure_virtual() {
    zrt::sys_exit(134);
}
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0; // programs end through sys_exit; static destructors never run
}
void* __dso_handle = nullptr;
}

void operator delete(void*) noexcept {}
void operator delete(void*, decltype(sizeof 0)) noexcept {}
