/* Executes one FPU instruction: a PowerPC 405 has no FPU, so this dies with SIGILL there. */
static long sys3(long n, long a, long b, long c) {
    register long r0 __asm__("r0") = n;
    register long r3 __asm__("r3") = a;
    register long r4 __asm__("r4") = b;
    register long r5 __asm__("r5") = c;
    __asm__ volatile("sc" : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5) : : "memory", "cr0", "ctr");
    return r3;
}

void _start(void) {
    __asm__ volatile(".machine ppc\n\tfadd 1,1,1" : : : "fr1");
    sys3(1, 0, 0, 0);
    for (;;) {
    }
}
