/* Writes one line and exits 7: system calls write (4) and exit (1) by their numbers. */
static long sys3(long n, long a, long b, long c) {
    register long r0 __asm__("r0") = n;
    register long r3 __asm__("r3") = a;
    register long r4 __asm__("r4") = b;
    register long r5 __asm__("r5") = c;
    __asm__ volatile("sc" : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5) : : "memory", "cr0", "ctr");
    return r3;
}

void _start(void) {
    static const char msg[] = "ppc405 ok\n";
    sys3(4, 1, (long)msg, sizeof msg - 1);
    sys3(1, 7, 0, 0);
    for (;;) {
    }
}
