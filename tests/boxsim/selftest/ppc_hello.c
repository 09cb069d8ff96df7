/* Writes one line and exits 7: system calls write (4) and exit (1) by their numbers. */
#include "ppc_sys.h"

void _start(void) {
    static const char msg[] = "ppc405 ok\n";
    sys3(4, 1, (long)msg, sizeof msg - 1);
    sys3(1, 7, 0, 0);
    for (;;) {
    }
}
