/* Executes one FPU instruction: a PowerPC 405 has no FPU, so this dies with SIGILL there. */
#include "ppc_sys.h"

void _start(void) {
    __asm__ volatile(".machine ppc\n\tfadd 1,1,1" : : : "fr1");
    sys3(1, 0, 0, 0);
    for (;;) {
    }
}
