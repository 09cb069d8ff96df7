// reboot, halt, poweroff: ends every process and restarts, halts or powers off the box,
// the action chosen by the name the program is called under.
#include "reboot_cmd.h"
#include "sys.h"

using namespace zrt;

int main(int argc, char** argv) {
    sys_signal_ignore(kSigTerm, true);
    sys_signal_ignore(kSigHup, true);
    sys_setpgid(0, 0);
    sys_kill(-1, kSigTerm);
    sleep_ms(1000);
    sys_sync();
    sys_kill(-1, kSigKill);
    sleep_ms(1000);
    sys_sync();
    sys_reboot(kRebootMagic1, kRebootMagic2, zreboot::command_for(argc > 0 ? argv[0] : nullptr));
    return 0;
}
