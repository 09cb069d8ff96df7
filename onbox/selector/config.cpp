/*
 * Reads and writes the selector's settings as a fixed sequence of lines, where only the position
 * tells what a value means. The version on the first line decides whether the rest is read or the
 * defaults apply, so parsing and formatting must keep the same order.
 */
#include "config.h"

#include "lines.h"
#include "sel_text.h"

namespace zsel {

// Ends the text at the first byte of 10 or less, so a tab cuts it as well as an LF. The result is
// the length before the cut: "ab\tc" becomes "ab" and returns 4.
int cut_line_end(char* text) {
    int n = slen(text);
    for (int i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(text[i]) <= 10)
            text[i] = 0;
    }
    return n;
}

namespace {

// Lines are read whole and cut to their field, so a value longer than its field never
// spills into the next one; a missing line reads as empty.
void take_line(LineReader* in, char* dst, int cap) {
    in->next(dst, cap);
    cut_line_end(dst);
}

} // namespace

void config_defaults(SelectorState& s) {
    s.menu_off = false;
    s.logo_off = false;
    scopy(s.cfg_version, sizeof s.cfg_version, kVersion);
    scopy(s.cfg_image, sizeof s.cfg_image, "FlashImage");
    scopy(s.nfs_share, sizeof s.nfs_share, "no");
    scopy(s.nfs_server, sizeof s.nfs_server, "no");
    scopy(s.box_ip, sizeof s.box_ip, "no");
}

void config_parse(SelectorState& s, LineReader* in) {
    // Emptied first, so that a null reader fails the version test below and gets the defaults.
    s.cfg_version[0] = 0;
    if (in) {
        take_line(in, s.cfg_version, sizeof s.cfg_version);
        if (seq(s.cfg_version, kVersion)) {
            char flag[16];
            take_line(in, s.cfg_image, sizeof s.cfg_image);
            take_line(in, s.cfg_unused, sizeof s.cfg_unused);
            take_line(in, flag, sizeof flag);
            s.menu_off = seq(flag, "no");
            take_line(in, flag, sizeof flag);
            s.logo_off = seq(flag, "no");
            take_line(in, s.nfs_share, sizeof s.nfs_share);
            take_line(in, s.nfs_server, sizeof s.nfs_server);
            take_line(in, s.box_ip, sizeof s.box_ip);
        }
    }
    if (!seq(s.cfg_version, kVersion))
        config_defaults(s);
}

int config_format(const SelectorState& s, char* out, int cap) {
    Out o(out, cap);
    o.put(s.cfg_version).put('\n');
    o.put(s.cfg_image).put('\n');
    // The name goes out twice to keep the line count; config_parse reads the second copy into
    // cfg_unused.
    o.put(s.cfg_image).put('\n');
    o.put(s.menu_off ? "no" : "yes").put('\n');
    o.put(s.logo_off ? "no" : "yes").put('\n');
    o.put(s.nfs_share).put('\n');
    o.put(s.nfs_server).put('\n');
    o.put(s.box_ip).put('\n');
    return o.ok ? o.len : -1;
}

} // namespace zsel
