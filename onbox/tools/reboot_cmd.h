// The reboot(2) command that reboot, halt and poweroff stand for, by the name the program
// is called under ("reboot" is tested first, then "halt", then "poweroff"; anything else
// restarts).
#pragma once

#include "str.h"
#include "sys.h"

namespace zreboot {

inline zrt::u32 command_for(const char* name) {
    if (!name || zrt::str_ends_with(name, "reboot"))
        return zrt::kRebootRestart;
    if (zrt::str_ends_with(name, "halt"))
        return zrt::kRebootHalt;
    if (zrt::str_ends_with(name, "poweroff"))
        return zrt::kRebootPowerOff;
    return zrt::kRebootRestart;
}

} // namespace zreboot
