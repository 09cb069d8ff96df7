// re: writes /tmp/jimg back into the settings partition (/dev/mtd/1) and, once the
// control program has put /tmp/cimg in its place and created /tmp/goc, /tmp/cimg into the
// image partition (/dev/mtd/0) with a read-back of every chunk; then restarts the box.
#include "flash.h"
#include "sys.h"

using namespace zrt;
using namespace zflash;

namespace {

// Slots in Handles. restore_jffs() leaves kVerify at -1, which close_all() skips.
enum { kFile, kWrite, kVerify };

// Usable at any stage: lower() does nothing before raise(), and close_all() skips slots that are
// unopened or hold an error code.
int fatal(Handles& h, Priority& prio, const char* text) {
    prio.lower();
    h.close_all();
    fail(text);
    return 1;
}

// One text for each check in open_checked(), so both partitions share the checks but report under
// their own names.
struct Texts {
    const char* file_open;
    const char* not_regular;
    const char* empty;
    const char* device_open;
    const char* getinfo;
    const char* too_big;
};

// Filled by position, so the strings must keep the order of the members of Texts.
const Texts kJffsTexts{"\n*** JIMG OPEN ERROR!\n",    "\n*** JIMG NOT A REGULAR FILE!\n",
                       "\n*** JIMG SIZE=0!\n",        "\n*** JFFS WRITE OPEN ERROR!\n",
                       "\n*** JFFS GETINFO ERROR!\n", "\n*** JIMG TOO BIG!\n"};
const Texts kCramfsTexts{"\n*** CIMG OPEN ERROR!\n",      "\n*** CIMG NOT A REGULAR FILE!\n",
                         "\n*** CIMG SIZE=0!\n",          "\n*** CRAMFS WRITE OPEN ERROR!\n",
                         "\n*** CRAMFS GETINFO ERROR!\n", "\n*** CIMG TOO BIG!\n"};

// Opens a partition file and the partition's write handle and checks the one against the
// other before anything is erased. Returns null or the failure text.
const char* open_checked(Handles& h, const char* file, const char* device, MtdInfo* info,
                         const Texts& texts) {
    // Handles opened before a failed check stay in h; the caller's fatal() closes them.
    s64 size = 0;
    h[kFile] = open_sized(file, &size);
    // -kEInval is negative as well, so it must be tested before the general open error.
    if (h[kFile] == -kEInval)
        return texts.not_regular;
    if (h[kFile] < 0)
        return texts.file_open;
    // An empty file would otherwise count as a complete copy and leave the partition erased.
    if (size == 0)
        return texts.empty;
    h[kWrite] = dev_open(device, kORdWr);
    if (h[kWrite] < 0)
        return texts.device_open;
    if (!mtd_info(h[kWrite], info))
        return texts.getinfo;
    // A file exactly as large as the partition passes.
    if (size > info->size)
        return texts.too_big;
    return nullptr;
}

int restore_jffs() {
    Handles h;
    Priority prio;
    MtdInfo info;
    if (const char* t = open_checked(h, "/tmp/jimg", "/dev/mtd/1", &info, kJffsTexts))
        return fatal(h, prio, t);
    prio.raise();
    // The whole partition is erased, not just the length of the file, so no old data remains
    // behind a shorter image. A block that fails to erase is reported but does not stop the
    // restore.
    erase_pass(h[kWrite], info, "--- RejX ", "\n*** JFFS ERASE FAILURE!\n");
    line("--- RejX END");
    // copy_pass() does not seek, so the write position is set to the partition's start here.
    if (dev_seek(h[kWrite], 0, kSeekSet, nullptr) < 0)
        return fatal(h, prio, "\n*** JFFS WRITE ERROR!\n");
    CopyResult r = copy_pass(h[kFile], h[kWrite], info.erasesize, kJffsSize, "--- RejW ");
    if (r == kCopyReadFailed)
        return fatal(h, prio, "\n*** JIMG READ ERROR!\n");
    if (r != kCopyOk)
        return fatal(h, prio, "\n*** JFFS WRITE ERROR!\n");
    prio.lower();
    h.close_all();
    line("--- RejW END");
    return 0;
}

int restore_cramfs() {
    Handles h;
    Priority prio;
    MtdInfo info;
    if (const char* t = open_checked(h, "/tmp/cimg", "/dev/mtd/0", &info, kCramfsTexts))
        return fatal(h, prio, t);
    // Opened before the erase, so that a failure here still leaves the partition as it was.
    h[kVerify] = dev_open("/dev/mtd/0", kORdOnly);
    if (h[kVerify] < 0)
        return fatal(h, prio, "\n*** fd_ver OPEN ERROR!\n");
    prio.raise();
    erase_pass(h[kWrite], info, "--- RecX ", "\n*** CRAMFS ERASE FAILURE!\n");
    line("--- RecX END");
    VerifyLines lines{"--- RecW ", "*** RecW ", "\n*** CRAMFS ERASE FAILURE!\n"};
    // No seek is needed before this pass, as it positions both handles for each chunk. kCramfsSize
    // only scales the percentages; the end of the file ends the copy.
    CopyResult r = verified_pass(h[kFile], h[kWrite], h[kVerify], info, kCramfsSize, lines);
    if (r == kCopyReadFailed)
        return fatal(h, prio, "\n*** CIMG READ ERROR!\n");
    if (r != kCopyOk)
        return fatal(h, prio, "\n*** CRAMFS VERIFY FAILURE!\n");
    prio.lower();
    h.close_all();
    line("--- RecW END - FINISHED OK!");
    line("--- RecW END - FINISHED OK!");
    return 0;
}

} // namespace

int main(int, char**) {
    ignore_hangup();
    // A failure here ends the program before the image partition is touched, and without a reboot.
    if (restore_jffs() != 0)
        return 1;
    // /tmp/cimg is opened and measured only after this wait, so the checks see the file that was
    // put in place.
    wait_goc();
    if (restore_cramfs() != 0)
        return 1;
    reboot_box();
    return 0;
}
