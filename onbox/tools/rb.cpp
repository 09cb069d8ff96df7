// rb: restarts a box of the DM7000 family through its front processor.
#include "dev.h"
#include "out.h"
#include "sys.h"

using namespace zrt;

namespace {
int say(const char* text, int status) {
    out().put(text);
    out().flush();
    return status;
}
} // namespace

int main(int, char**) {
    int h = dev_open("/dev/dbox/fp0", kORdWr);
    if (h < 0)
        return say("failed open ..\n", 1);
    if (fp_request(h, kFpIoctlReboot, 0) < 0)
        return say("FP_IOCTL_REBOOT sucks.\n", 2);
    dev_close(h);
    return 0;
}
