// Helpers over the system calls, the same in both builds.
#include "sys.h"

namespace zrt {

const char* getenv(const char* name) {
    char** e = env();
    if (!e || !name)
        return nullptr;
    for (; *e; ++e) {
        const char* a = *e;
        const char* b = name;
        while (*b && *a == *b) {
            ++a;
            ++b;
        }
        // The '=' must follow at once, so "PATH" does not match "PATHS=x".
        if (!*b && *a == '=')
            return a + 1;
    }
    return nullptr;
}

void sleep_ms(u32 ms) {
    TimeSpec req{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    TimeSpec rem{0, 0};
    // Continues with the time left, not the whole sleep again.
    while (sys_nanosleep(&req, &rem) == -kEIntr)
        req = rem;
}

int run_shell(const char* line) {
    char sh[] = "/bin/sh";
    char name[] = "sh";
    char dash_c[] = "-c";
    char* argv[] = {name, dash_c, const_cast<char*>(line), nullptr};
    int pid = sys_fork();
    if (pid < 0)
        return pid;
    if (pid == 0) {
        // execve returns only on failure; the child must then end here with 127 and not run on as
        // a second parent.
        sys_execve(sh, argv, env());
        sys_exit(127);
    }
    int status = 0;
    int r;
    while ((r = sys_wait4(pid, &status, 0)) == -kEIntr) {
    }
    if (r < 0)
        return r;
    // The low seven bits hold the signal: 0x0300 gives 3, while 9 gives 137.
    if ((status & 0x7f) == 0)
        return (status >> 8) & 0xff;
    return 128 + (status & 0x7f);
}

} // namespace zrt
