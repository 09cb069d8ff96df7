// er: erases the flash (/dev/mtd/3) and writes the image /tmp/img into /dev/mtd/0 with a
// read-back of every chunk, then restarts the box through rb.
#include "flash.h"
#include "sys.h"

using namespace zrt;
using namespace zflash;

namespace {

enum { kImg, kErase, kWrite, kVerify };

int fatal(Handles& h, const char* text) {
    h.close_all();
    fail(text);
    return 1;
}

} // namespace

int main(int, char**) {
    ignore_hangup();
    Handles h;

    // Everything is opened and checked before the first erase: a missing, empty, planted
    // or oversized image, or a partition that cannot be written, must leave the flash as
    // it is.
    s64 size = 0;
    h[kImg] = open_sized("/tmp/img", &size);
    if (h[kImg] == -kEInval)
        return fatal(h, "\n*** IMG NOT A REGULAR FILE!\n");
    if (h[kImg] < 0)
        return fatal(h, "\n*** IMG OPEN ERROR!\n");
    if (size == 0)
        return fatal(h, "\n*** IMG SIZE=0!\n");
    h[kWrite] = dev_open("/dev/mtd/0", kORdWr);
    if (h[kWrite] < 0)
        return fatal(h, "\n*** MTD WRITE OPEN ERROR!\n");
    h[kVerify] = dev_open("/dev/mtd/0", kORdOnly);
    if (h[kVerify] < 0)
        return fatal(h, "\n*** fd_ver OPEN ERROR!\n");
    MtdInfo info;
    if (!mtd_info(h[kWrite], &info))
        return fatal(h, "\n*** MTD WRITE GETINFO ERROR!\n");
    if (size > info.size)
        return fatal(h, "\n*** IMG TOO BIG!\n");

    h[kErase] = dev_open("/dev/mtd/3", kORdWr);
    if (h[kErase] < 0)
        return fatal(h, "\n*** MTD OPEN ERROR!\n");
    MtdInfo all;
    if (!mtd_info(h[kErase], &all))
        return fatal(h, "\n*** MTD GETINFO ERROR!\n");
    erase_pass(h[kErase], all, "--- Er ", "\n*** MTD ERASE FAILURE!\n");
    pct_line("--- Er ", 100, " %\n");
    dev_close(h[kErase]);
    h[kErase] = -1;

    Priority prio;
    prio.raise();
    VerifyLines lines{"--- Wr ", "*** Wr ", "\n*** MTD ERASE FAILURE!\n"};
    CopyResult r = verified_pass(h[kImg], h[kWrite], h[kVerify], info, size, lines);
    prio.lower();
    if (r == kCopyReadFailed)
        return fatal(h, "\n*** IMG READ ERROR!\n");
    if (r != kCopyOk)
        return fatal(h, "\n*** MTD VERIFY FAILURE!\n");
    h.close_all();
    pct_line("--- Wr ", 100, " % - FINISHED OK!\n");
    pct_line("--- Wr ", 100, " % - FINISHED OK!\n");
    reboot_box();
    return 0;
}
