/*
 * Takes one start of the box from model detection to an exit status. The steps share g_sel, and
 * model_check comes first because it sets the configuration path and the is_dm7020 flag that later
 * steps read. The menu's choice is checked, saved to the configuration and then acted on: the
 * flash entry ends with status 0, a bootable folder gets a boot script in /tmp/ztp and status 255.
 * When that script cannot be written whole, the flow falls back to status 0.
 */
#include "selector.h"

#include "boot.h"
#include "config.h"
#include "fb.h"
#include "lines.h"
#include "menu.h"
#include "rc.h"
#include "sel_text.h"
#include "state.h"

namespace zsel {

SelectorState g_sel;

namespace {

// PowerPC encodings of the driver requests ('o' type, 4-byte argument or none).
constexpr u32 kVideoSetFormat = 0x80046F25;
constexpr u32 kVideoSelectSource = 0x80046F19;
// In the two requests that start with 0x2000 no argument is encoded, so callers pass 0.
constexpr u32 kVideoClearBuffer = 0x20006F22;
constexpr u32 kVideoPlay = 0x20006F16;
constexpr u32 kVideoSetBlank = 0x80046F1A;
constexpr u32 kDevVideoAutoflush = 0x80046F02;
constexpr u32 kSaaRequest4 = 4, kSaaRequest5 = 5;
constexpr u32 kAvsRequest1001 = 0x1001, kAvsRequest1009 = 0x1009;

unsigned long ptr(int* p) {
    return reinterpret_cast<unsigned long>(p);
}

// Reads the model through a shell copy in /tmp. If that copy cannot be opened, config_path stays
// empty after a reset; config_read then parses without a reader and config_write does nothing.
void model_check() {
    SelectorState& s = g_sel;
    plat_shell("cat /proc/bus/dreambox > /tmp/db.tmp");
    int fd = plat_open("/tmp/db.tmp", kRdOnly);
    if (fd < 0)
        return;
    LineReader in(fd);
    in.next(s.model_line, sizeof s.model_line);
    plat_close(fd);
    cut_line_end(s.model_line);
    if (scontains(s.model_line, "DM7020")) {
        s.is_dm7020 = true;
        scopy(s.config_path, sizeof s.config_path, "/usr/bin/ztsel.cfg");
    } else {
        scopy(s.config_path, sizeof s.config_path, "/var/tuxbox/plugins/ztsel.cfg");
    }
}

// Hands the negative result on after reporting it, so callers still test the descriptor
// themselves. The report gets the positive error number.
int open_reported(const char* path, int flags, const char* prefix) {
    int fd = plat_open(path, flags);
    if (fd < 0)
        plat_report(prefix, -fd);
    return fd;
}

// Each device is optional: one that does not open is reported and its requests are skipped. The
// video format request sits between the two saa0 requests, an order to keep when editing.
void video_setup() {
    int saa = open_reported("/dev/dbox/saa0", kRdWr | kNonBlock, "SAA DEVICE: ");
    int video = open_reported("/dev/dvb/card0/video0", kRdWr, "Fdv");
    int one = 1;
    if (saa >= 0)
        plat_ioctl(saa, kSaaRequest4, ptr(&one));
    if (video >= 0)
        plat_ioctl(video, kVideoSetFormat, 0);
    if (saa >= 0)
        plat_ioctl(saa, kSaaRequest5, ptr(&one));
    if (video >= 0)
        plat_close(video);
    if (saa >= 0)
        plat_close(saa);
    int avs = open_reported("/dev/dbox/avs0", kRdWr, "can't open avsfd");
    if (avs < 0)
        return;
    for (int i = 0; i < 8; ++i) {
        // The driver gets the address of a copy, so a value written back through it cannot disturb
        // the loop counter.
        int v = i;
        plat_ioctl(avs, kAvsRequest1001, ptr(&v));
    }
    if (!g_sel.is_dm7020) {
        int two = 2;
        plat_ioctl(avs, kAvsRequest1009, ptr(&two));
    }
    plat_close(avs);
}

void config_read() {
    SelectorState& s = g_sel;
    int fd = s.config_path[0] ? plat_open(s.config_path, kRdOnly) : -1;
    if (fd < 0) {
        // config_parse also runs without a file, with a null reader, so the state is set up on
        // both paths.
        config_parse(s, nullptr);
        return;
    }
    LineReader in(fd);
    config_parse(s, &in);
    plat_close(fd);
}

// Written beside the old file and renamed over it, so a power cut never leaves the box
// without a configuration.
void config_write() {
    SelectorState& s = g_sel;
    if (!s.config_path[0])
        return;
    char text[512];
    int n = config_format(s, text, sizeof text);
    char tmp[64];
    Out o(tmp, sizeof tmp);
    o.put(s.config_path).put(".new");
    // Stops before touching the disk if the text was not formatted or the temporary name was cut
    // off.
    if (n < 0 || !o.ok)
        return;
    int fd = plat_open(tmp, kWrOnly | kCreat | kTrunc, 0644);
    if (fd < 0)
        return;
    bool ok = plat_write(fd, text, n) == n;
    // The close stands left of && so that it happens even after a short write; its failure counts
    // as a failed write.
    ok = plat_close(fd) == 0 && ok;
    if (ok && plat_rename(tmp, s.config_path) == 0)
        return;
    // The old configuration is still in place here; just the unfinished copy goes.
    plat_unlink(tmp);
}

void report_request(int r, const char* prefix) {
    if (r < 0)
        plat_report(prefix, -r);
}

// Shows a picture from the image folder. The DM7020 tries its own logo file first and falls back
// to the common one; with neither present the function returns silently.
void boot_picture(const char* dir) {
    char path[128];
    int fd = -1;
    if (g_sel.is_dm7020) {
        Out o(path, sizeof path);
        o.put(dir).put("/boot/bootlogo.mvi");
        if (o.ok)
            fd = plat_open(path, kRdOnly);
    }
    if (fd < 0) {
        Out o(path, sizeof path);
        o.put(dir).put("/root/platform/kernel/bild");
        if (o.ok)
            fd = plat_open(path, kRdOnly);
    }
    if (fd < 0)
        return;
    int size = plat_file_size(fd);
    // The 100 spare bytes are part of the allocation size, so plat_free below must be given the
    // same sum. A failed size query also ends in the null branch.
    u8* buf = size >= 0 ? static_cast<u8*>(plat_alloc(static_cast<u32>(size) + 100)) : nullptr;
    if (!buf) {
        plat_close(fd);
        plat_out(2, "No memory for I-Frame\n");
        return;
    }
    int got = plat_read(fd, buf, size);
    plat_close(fd);
    // A failed read becomes length 0, which keeps a negative count out of the writes below.
    if (got < 0)
        got = 0;
    int dev = open_reported("/dev/video", kWrOnly, "DevVideo");
    // The second device is opened only after the first, and the cleanup at the end tests each
    // descriptor separately for that reason.
    int video = dev >= 0 ? open_reported("/dev/dvb/card0/video0", kRdWr, "Fdv") : -1;
    if (dev >= 0 && video >= 0) {
        report_request(plat_ioctl(video, kVideoSelectSource, 1), "vSELECT_SOURCE");
        report_request(plat_ioctl(video, kVideoClearBuffer, 0), "vCLEAR_BUFFER");
        report_request(plat_ioctl(video, kVideoPlay, 0), "vVIDEO_PLAY");
        plat_write(dev, buf, got);
        plat_write(dev, buf, got);
        u8 zeros[128];
        for (int i = 0; i < 128; ++i)
            zeros[i] = 0;
        plat_write(dev, zeros, sizeof zeros);
        report_request(plat_ioctl(dev, kDevVideoAutoflush, 0), "vSET_AUTOFLUSH 0");
        report_request(plat_ioctl(video, kVideoSetBlank, 0), "vSET_BLANK");
        report_request(plat_ioctl(dev, kDevVideoAutoflush, 1), "vVIDEO_SET_AUTOFLUSH 1");
        wait_key(750, kKeyGreen);
    }
    plat_free(buf, static_cast<u32>(size) + 100);
    if (video >= 0)
        plat_close(video);
    if (dev >= 0)
        plat_close(dev);
}

// A picked folder boots only when its name is safe in a shell line and it holds the start
// file; otherwise the user is told and the image in flash boots.
bool bootable(const char* name, const char* dir) {
    char start[160];
    // A path cut off at 159 characters could name some other file, so o.ok has to hold before the
    // existence test counts.
    Out o(start, sizeof start);
    o.put(dir).put(start_file(g_sel.is_dm7020));
    return image_name_ok(name) && o.ok && plat_exists(start) == 1;
}

// The message goes to descriptor 2 first, so it is given even when the frame buffer cannot be
// opened.
void refuse_on_screen() {
    plat_out(2, "image not bootable, starting the flash image\n");
    if (fb_open(720, 576, 8, -1) != 0)
        return;
    fb_draw_text(150, 256, 42, "Image not bootable.", 3, 0);
    fb_draw_text(150, 310, 42, "Starting FlashImage...", 2, 0);
    wait_key(500, 0);
    fb_close();
}

} // namespace

void selector_reset() {
    // Clearing byte by byte works because SelectorState holds plain values and arrays. The input
    // record needs its own reset, since its idle values are not zero.
    u8* p = reinterpret_cast<u8*>(&g_sel);
    for (u32 i = 0; i < sizeof g_sel; ++i)
        p[i] = 0;
    screen_reset();
    input_reset();
}

int ztsel_main(int argc, char** argv) {
    SelectorState& s = g_sel;
    // Matches any first argument that begins with -v, and returns before a device or file is
    // touched.
    if (argc > 1 && sstarts(argv[1], "-v")) {
        plat_out(1, "1.8\n");
        return 0;
    }
    model_check();
    video_setup();
    rc_open();
    config_read();
    int index = run_boot_menu();
    char dir[64] = "";
    Medium medium = kCf;
    if (index > 0) {
        medium = entry_medium(s, index);
        if (image_dir(medium, s.entries[index], dir, sizeof dir) < 0 ||
            !bootable(s.entries[index], dir)) {
            refuse_on_screen();
            index = 0;
        }
    }
    // A refused folder has already set index to 0, so FlashImage is recorded instead of the name
    // that failed.
    scopy(s.cfg_image, sizeof s.cfg_image, index == 0 ? "FlashImage" : s.entries[index]);
    plat_shell("rm -f /hdd/epg.dat*");
    config_write();
    if (index == 0) {
        rc_close();
        return 0;
    }
    plat_shell(unmount_line(medium));
    if (!s.logo_off && !s.skip_logo)
        boot_picture(dir);
    rc_close();
    char script[512];
    int n = boot_script_text(s.is_dm7020, dir, script, sizeof script);
    // A script that did not fit its buffer gives a negative n and is treated like a file that
    // cannot be opened.
    int fd = n < 0 ? -1 : plat_open("/tmp/ztp", kWrOnly | kCreat | kTrunc, 0644);
    if (fd < 0)
        return 0;
    bool ok = plat_write(fd, script, n) == n;
    ok = plat_close(fd) == 0 && ok;
    if (!ok) {
        // Removes the partial script, so status 0 leaves no broken /tmp/ztp behind.
        plat_unlink("/tmp/ztp");
        return 0;
    }
    // The script must be executable before status 255 asks for it to be run.
    plat_shell("chmod 755 /tmp/ztp");
    return 255;
}

} // namespace zsel
