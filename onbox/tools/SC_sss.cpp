// SC_sss: the settings merge that finishes a smart copy at the first start of a new image.
// The new Enigma configuration is the new image's own lines that no key of /bin/SC_data
// begins, followed by the previous image's lines (/bin/SC_old) that a key begins; the
// copied settings files then go into place and every /bin/SC_ file and folder, this
// program included, is removed. No arguments, no output; status 255 when the merge cannot
// be written whole (everything then stays for the next start), else 0.
//
// Without a usable key list no merge is made and the image keeps its own configuration.
#include "sc_merge.h"
#include "sys.h"

using namespace zrt;
using namespace zsc;

namespace {

Keys g_keys;

// Filters one configuration into out; a file that is not there adds nothing.
bool merge_from(const char* path, int out, bool keep_matching) {
    int in = sys_open(path, kORdOnly, 0);
    if (in < 0)
        return true;
    bool ok = filter_lines(in, out, g_keys, keep_matching);
    sys_close(in);
    return ok;
}

} // namespace

int main(int, char**) {
    int out = sys_open("/bin/SC_out", kOWrOnly | kOCreat | kOTrunc, 0666);
    if (out < 0)
        return 255;
    run_shell("rm -f /bin/SC_new");
    run_shell("cp /var/tuxbox/config/enigma/config /bin/SC_new");

    int kf = sys_open("/bin/SC_data", kORdOnly, 0);
    bool have_keys = kf >= 0 && load_keys(kf, &g_keys) == kKeysOk;
    if (kf >= 0)
        sys_close(kf);
    bool merged =
        have_keys && merge_from("/bin/SC_new", out, false) && merge_from("/bin/SC_old", out, true);
    if (sys_close(out) < 0)
        merged = false;
    if (have_keys && !merged)
        return 255;

    run_shell("cp /bin/SC_/satellites.xml /var/etc/");
    run_shell("rm -f /bin/SC_/satellites.xml");
    run_shell("cp /bin/SC_/* /bin/SC_/*.* /var/tuxbox/config/enigma/");
    if (merged)
        run_shell("cp /bin/SC_out /var/tuxbox/config/enigma/config");
    run_shell("rm -f /bin/SC_*");
    run_shell("rm -rf /bin/SC_");
    return 0;
}
