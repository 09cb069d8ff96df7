// reboot, halt, poweroff: ends every process and restarts, halts or powers off the box,
// the action chosen by the name the program is called under.
#include "dev.h"
#include "reboot_cmd.h"
#include "sys.h"

using namespace zrt;

int main(int argc, char** argv) {
    sys_signal_ignore(kSigTerm, true);
    sys_signal_ignore(kSigHup, true);
    sys_setpgid(0, 0);
    dev_kill_all(kSigTerm);
    sleep_ms(1000);
    sys_sync();
    dev_kill_all(kSigKill);
    sleep_ms(1000);
    sys_sync();
    dev_reboot(zreboot::command_for(argc > 0 ? argv[0] : nullptr));
    return 0;
}
