/*
 * Collects the bootable images of each medium into one list and lets the user pick an entry with
 * the remote control. run_boot_menu opens the screen, puts the flash image in entry 0, then mounts
 * and lists CF, USB, hard disk and, if configured, NFS. Each listing appends to g_sel.entries, and
 * the recorded start indexes later tell which medium an entry came from, so the order of the
 * listings matters. menu_loop then moves a window of six rows over the list and returns the chosen
 * index.
 */
#include "menu.h"

#include "boot.h"
#include "fb.h"
#include "lines.h"
#include "rc.h"
#include "sel_text.h"
#include "state.h"

namespace zsel {

// Waits about 10 ms per poll, so 600 polls are some six seconds. A key of 0 accepts any key;
// otherwise other keys are discarded. The last pass returns kKeyTimeout even if a key arrives in
// it.
u16 wait_key(int polls, u16 key) {
    g_input.key_event = kKeyCleared;
    for (int pass = 1;; ++pass) {
        plat_sleep_ms(10);
        rc_poll();
        if (key != 0 && g_input.key_event != key)
            g_input.key_event = kKeyCleared;
        if (pass == polls + 1)
            return kKeyTimeout;
        if (g_input.key_event != kKeyCleared)
            return g_input.key_event;
    }
}

u8 arrow_pixel(int r, int c) {
    // The coloured part widens by one pixel per row up to the middle and narrows again, which
    // makes an arrow pointing right: rows 10 and 40 have 10 pixels, row 25 has all 25.
    int m = r < 50 - r ? r : 50 - r;
    return c < m ? 3 : 5;
}

void draw_menu_bar(int x, int y, int w) {
    fb_fill_box(x, y - 2, w, 65, 5);
    fb_fill_box(x, y - 4, w, 2, 3);
    fb_fill_box(x, y + 63, w, 2, 3);
    u8 arrow[25 * 51];
    for (int r = 0; r < 51; ++r) {
        for (int c = 0; c < 25; ++c)
            arrow[r * 25 + c] = arrow_pixel(r, c);
    }
    fb_copy_image(x, y + 4, 25, 51, arrow);
}

void flash_entry_text(const char* model_line, const char* release, char* slot) {
    // the text stays within its slot, whatever the model and release
    Out o(slot, kSlotChars + 1);
    // Skips the first five characters of the model line; a line of five or fewer adds nothing.
    o.put(slen(model_line) > 5 ? model_line + 5 : "").put(" FlashImage ").put(release);
}

MenuPos menu_initial(int default_index) {
    // The window has rows 0 to 5, so a later default sits in the bottom row: index 8 gives offset
    // 3 and row 5.
    if (default_index > 5)
        return {default_index - 5, 5};
    return {0, default_index};
}

// Returns true only when the window scrolls and the whole list must be redrawn; a move within it
// changes just the row. With offset 0, row 5 and last index 8, Down gives offset 1, row 5 and
// true. At either end of the list nothing changes.
bool menu_move(MenuPos& p, u16 key, int last_index) {
    if (key == kKeyDown) {
        if (p.offset + p.row < last_index)
            ++p.row;
        if (p.row > 5) {
            ++p.offset;
            p.row = 5;
            return true;
        }
    } else if (key == kKeyUp) {
        if (p.row > 0)
            --p.row;
        else if (p.offset > 0) {
            --p.offset;
            return true;
        }
    }
    return false;
}

namespace {

constexpr int kTextH = 68;
constexpr int kListX = 135;
constexpr int kTextX = 175;
constexpr int kBarW = 480;

// Reads a listing into the next slots. A name longer than a slot is left out whole rather
// than cut into pieces that name no folder; slots beyond the last are not filled.
bool read_listing(const char* path) {
    SelectorState& s = g_sel;
    int fd = plat_open(path, kRdOnly);
    if (fd < 0)
        return false;
    LineReader in(fd);
    char line[kSlotChars + 1];
    bool whole;
    while (in.next(line, sizeof line, &whole)) {
        if (!whole)
            continue;
        cut_line_end(line);
        if (s.last_index >= kSlots - 1)
            break;
        ++s.last_index;
        scopy(s.entries[s.last_index], sizeof s.entries[0], line);
        // A later match replaces an earlier one, so when two media hold the configured name, the
        // one listed last becomes the default.
        if (seq(line, s.cfg_image))
            s.default_index = s.last_index;
    }
    plat_close(fd);
    return true;
}

void flash_entry() {
    SelectorState& s = g_sel;
    plat_shell("uname -r > /tmp/rcf");
    int fd = plat_open("/tmp/rcf", kRdOnly);
    // Emptied first, so the entry is blank if the release cannot be read.
    s.entries[0][0] = 0;
    if (fd < 0)
        return;
    char rel[kSlotChars + 1];
    LineReader in(fd);
    in.next(rel, sizeof rel);
    plat_close(fd);
    cut_line_end(rel);
    if (seq(rel, "2.4.20"))
        s.skip_logo = true;
    flash_entry_text(s.model_line, rel, s.entries[0]);
}

void mount_media(bool& cf_is_disk) {
    SelectorState& s = g_sel;
    // Tries the whole device first and its first partition only if that fails; the other mounts
    // follow the same pattern.
    plat_shell(s.is_dm7020 ? "mount /dev/ide/host1/bus0/target0/lun0/disc /mnt/cf || "
                             "mount /dev/ide/host1/bus0/target0/lun0/part1 /mnt/cf"
                           : "mount /dev/ide/host0/bus0/target0/lun0/disc /mnt/cf || "
                             "mount /dev/ide/host0/bus0/target0/lun0/part1 /mnt/cf");
    if (!s.is_dm7020) {
        u64 kib = 0;
        // More than 20000000 KiB, roughly 20 GB, is taken for a hard disk in the CF position. It
        // is unmounted here and mounted as /hdd further down.
        if (plat_shell("df | grep /cf") == 0 && plat_statfs_kib("/mnt/cf", &kib) == 0 &&
            kib > 20000000ULL) {
            cf_is_disk = true;
            plat_shell("umount /mnt/cf");
        }
        plat_shell("umount /hdd");
    }
    if (!cf_is_disk) {
        plat_shell("[ -d /mnt/cf/ztsel ] && ls -1 /mnt/cf/ztsel > /tmp/rc4");
        read_listing("/tmp/rc4");
    }
    // Taken before the USB listing adds anything: with last_index 2 the first USB entry will be 3.
    // The starts for hard disk and NFS are recorded the same way.
    s.first_usb = s.last_index + 1;
    plat_shell("mount /dev/scsi/host0/bus0/target0/lun0/disc /mnt/usb || "
               "mount /dev/scsi/host0/bus0/target0/lun0/part1 /mnt/usb");
    // The shell creates the output file only if the folder exists, so a missing folder makes
    // read_listing fail and usb_listed false.
    plat_shell("[ -d /mnt/usb/ztsel ] && ls -1 /mnt/usb/ztsel > /tmp/rc0");
    s.usb_listed = read_listing("/tmp/rc0");
    s.first_hdd = s.last_index + 1;
    // The disk is target0 when CF sits on another host (is_dm7020) or when target0 turned out to
    // be the disk; otherwise CF holds target0 and the disk is target1.
    plat_shell(s.is_dm7020 || cf_is_disk ? "mount /dev/ide/host0/bus0/target0/lun0/disc /hdd || "
                                           "mount /dev/ide/host0/bus0/target0/lun0/part1 /hdd"
                                         : "mount /dev/ide/host0/bus0/target1/lun0/disc /hdd || "
                                           "mount /dev/ide/host0/bus0/target1/lun0/part1 /hdd");
    plat_shell("[ -d /hdd/ztsel ] && ls -1 /hdd/ztsel > /tmp/rc1");
    s.hdd_listed = read_listing("/tmp/rc1");
    s.first_nfs = s.last_index + 1;
}

// Puts the address, server and share into commands unquoted, so it must run only after nfs_wanted
// has accepted them.
void mount_nfs() {
    SelectorState& s = g_sel;
    fb_draw_text(300, 256, 42, "Mounting NFS...", 2, 0);
    char line[256];
    Out o(line, sizeof line);
    o.put("/sbin/ifconfig eth0 ").put(s.box_ip).put(" up");
    plat_shell(line);
    plat_shell("mkdir /mnt/nfs");
    Out m(line, sizeof line);
    m.put("mount -t nfs ").put(s.nfs_server).put(":/").put(s.nfs_share);
    // Runs in the background so that a server that does not answer cannot block the menu. The loop
    // below looks for the mount up to 14 times, about a second apart, and the red key ends the
    // wait early.
    m.put(" /mnt/nfs -o rw,nolock,rsize=8192,wsize=8192 &");
    plat_shell(line);
    for (int check = 0; check < 14; ++check) {
        if (plat_shell("df | grep /nfs") == 0)
            break;
        if (wait_key(100, kKeyRed) == kKeyRed)
            break;
    }
    plat_shell("[ -d /mnt/nfs/ztsel ] && ls -1 /mnt/nfs/ztsel > /tmp/rc2");
    s.nfs_listed = read_listing("/tmp/rc2");
    const int vw = static_cast<int>(g_screen.screen_mode.xres);
    const int vh = static_cast<int>(g_screen.screen_mode.yres);
    if (!s.nfs_listed) {
        fb_fill_box(0, 0, vw, vh, 1);
        fb_draw_text(300, 256, 42, "NFS not found.", 3, 0);
        wait_key(500, kKeyRed);
    }
    fb_fill_box(0, 0, vw, vh, 1);
}

void draw_entry(int offset, int row, int colour) {
    char text[kSlotChars + 1];
    scopy(text, sizeof text, g_sel.entries[offset + row]);
    cut_line_end(text);
    fb_draw_text(kTextX, kRowTop[row] + 1, kTextH, text, colour, 0);
}

void draw_thumb(const MenuPos& p) {
    const int last = g_sel.last_index;
    // Up to six entries fit in the window, so the scroll bar needs no thumb.
    if (last > 5)
        fb_fill_box(654, thumb_y(p.offset, last), 12, thumb_h(last), 128);
}

void draw_rows(const MenuPos& p) {
    for (int r = 0; r <= 5 && r <= g_sel.last_index; ++r)
        draw_entry(p.offset, r, r == p.row ? 2 : 4);
}

void medium_label(int index) {
    const SelectorState& s = g_sel;
    if (index <= 0)
        return;
    // Tested upwards from CF; a medium without entries has equal bounds and matches no index.
    if (index < s.first_usb)
        fb_draw_text(66, 500, 28, "CF", 2, 0);
    else if (index < s.first_hdd)
        fb_draw_text(60, 500, 28, "USB", 2, 0);
    else if (index < s.first_nfs)
        fb_draw_text(60, 500, 28, "HDD", 2, 0);
    else
        fb_draw_text(60, 500, 28, "NFS", 2, 0);
}

// Returns the index of the selected entry, on OK, on green, which also skips the logo, or when no
// key comes for about six seconds.
int menu_loop() {
    fb_set_color(4, 40, 50, 240);
    fb_set_color(5, 40, 90, 40);
    // Entries from 16 up become a grey ramp, which gives colour 128 of the scroll bar its shade.
    for (int i = 16; i < 256; ++i)
        fb_set_color(i, i, i, i);
    fb_load_colormap();
    fb_overlay_image(50, 30, 25, 250, kLogo, true);
    MenuPos p = menu_initial(g_sel.default_index);
    for (int r = 0; r <= 5 && r <= g_sel.last_index; ++r)
        draw_entry(p.offset, r, 4);
    draw_menu_bar(kListX, kRowTop[p.row], kBarW);
    draw_entry(p.offset, p.row, 2);
    fb_draw_box(650, 50, 20, 460, 128);
    draw_thumb(p);
    fb_fill_box(50, 491, 50, 3, 1);
    u8 label[50 * 40];
    // Saved before any label is drawn, so each pass can wipe the old label by putting the strip
    // back. The overlay skips 0, but the strip has none: the screen was filled with 1 and the logo
    // adds no 0.
    fb_save_area(55, 500, 50, 40, label);
    int shown = 0;
    for (;;) {
        if (p.row != shown) {
            // 73 rows from 4 above the row's top take in both the bar's edges and the text, which
            // ends 68 below that top.
            fb_fill_box(kListX, kRowTop[shown] - 4, kBarW, 73, 0);
            draw_entry(p.offset, shown, 4);
            draw_menu_bar(kListX, kRowTop[p.row], kBarW);
            draw_entry(p.offset, p.row, 2);
            shown = p.row;
        }
        fb_overlay_image(55, 500, 50, 40, label, false);
        medium_label(p.offset + p.row);
        fb_load_colormap();
        u16 key = wait_key(600, 0);
        if (key == kKeyTimeout)
            break;
        if (key == kKeyOk)
            break;
        if (key == kKeyGreen) {
            g_sel.skip_logo = true;
            break;
        }
        if (key != kKeyUp && key != kKeyDown)
            continue;
        if (menu_move(p, key, g_sel.last_index)) {
            fb_fill_box(kListX, key == kKeyDown ? 0 : 50, kBarW, 520, 0);
            draw_menu_bar(kListX, kRowTop[p.row], kBarW);
            draw_rows(p);
            fb_fill_box(654, 54, 12, 452, 0);
            draw_thumb(p);
            // The rows are already redrawn, so the next pass must not repaint them for a changed
            // row.
            shown = p.row;
        }
    }
    return p.offset + p.row;
}

} // namespace

// Returns the index of the entry to boot; 0, the flash entry, also when the screen cannot be
// opened, in which case no medium is mounted.
int run_boot_menu() {
    SelectorState& s = g_sel;
    if (fb_open(720, 576, 8, -1) != 0)
        return 0;
    fb_set_color(0, 0, 0, 0);
    flash_entry();
    bool cf_is_disk = false;
    mount_media(cf_is_disk);
    if (nfs_wanted(s))
        mount_nfs();
    else if (!seq(s.nfs_share, "no"))
        plat_out(2, "NFS settings unfit for a shell line: NFS off\n");
    // The names are in g_sel.entries by now, so the listing files are no longer needed.
    plat_shell("rm -f /tmp/rc*");
    int picked;
    if (s.menu_off)
        picked = s.default_index;
    else
        picked = menu_loop();
    fb_close();
    return picked;
}

} // namespace zsel
