// bk: copies the settings partition (/dev/mtd/1) into /tmp/jimg and, once the control
// program has taken that file and created /tmp/goc, the image partition (/dev/mtd/0) into
// /tmp/cimg.
#include "flash.h"
#include "sys.h"

using namespace zrt;
using namespace zflash;

namespace {

struct Half {
    const char* file;
    const char* device;
    s64 den;
    const char* prefix;
    const char* end_line;
    const char* file_open_error;
    const char* device_open_error;
    const char* getinfo_error;
    const char* read_error;
    const char* write_error;
};

const Half kJffs{"/tmp/jimg",
                 "/dev/mtd/1",
                 kJffsSize,
                 "--- Bkj ",
                 "--- Bkj END",
                 "\n*** JIMG OPEN ERROR!\n",
                 "\n*** JFFS READ OPEN ERROR!\n",
                 "\n*** JFFS GETINFO ERROR!\n",
                 "\n*** JFFS READ ERROR!\n",
                 "\n*** JIMG WRITE ERROR!\n"};
const Half kCramfs{"/tmp/cimg",
                   "/dev/mtd/0",
                   kCramfsSize,
                   "--- Bkc ",
                   "--- Bkc END",
                   "\n*** CIMG OPEN ERROR!\n",
                   "\n*** CRAMFS READ OPEN ERROR!\n",
                   "\n*** CRAMFS GETINFO ERROR!\n",
                   "\n*** CRAMFS READ ERROR!\n",
                   "\n*** CIMG WRITE ERROR!\n"};

// One partition into its file; false after a failure (its text printed).
bool copy_half(const Half& half) {
    Handles h;
    Priority prio;
    // Always a new file: a left-over copy must not leave stale bytes past the new end, and
    // a name planted in /tmp (a link to a partition or any file, a FIFO) must lead the copy
    // nowhere else. The copies hold the box's settings: readable by their owner only.
    h[0] = dev_create_new(half.file, 0600);
    if (h[0] < 0) {
        fail(half.file_open_error);
        return false;
    }
    prio.raise();
    const char* text = nullptr;
    MtdInfo info;
    h[1] = dev_open(half.device, kORdOnly);
    if (h[1] < 0)
        text = half.device_open_error;
    else if (!mtd_info(h[1], &info))
        text = half.getinfo_error;
    else {
        CopyResult r = copy_pass(h[1], h[0], info.erasesize, half.den, half.prefix);
        if (r == kCopyReadFailed)
            text = half.read_error;
        else if (r != kCopyOk)
            text = half.write_error;
    }
    prio.lower();
    // The control program fetches the file once it sees the END line: close it first.
    h.close_all();
    if (text) {
        fail(text);
        return false;
    }
    line(half.end_line);
    return true;
}

} // namespace

int main(int, char**) {
    ignore_hangup();
    if (!copy_half(kJffs))
        return 1;
    wait_goc();
    if (!copy_half(kCramfs))
        return 1;
    return 0;
}
