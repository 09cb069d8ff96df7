/*
 * Turns remote-control bytes into the key numbers held in g_input. rc_open stores the descriptor,
 * each rc_poll translates the last code it reads, and rc_close drops the descriptor again.
 * input_reset has to run first, because a zeroed rc_fd would pass for an open descriptor.
 */
#include "rc.h"

#include "fb.h"

namespace zsel {

InputState g_input;

void input_reset() {
    g_input.rc_fd = -1;
    g_input.current_code = kKeyNone;
    g_input.key_event = kKeyNone;
    g_input.pause_running = false;
}

// Codes with high byte 0x5C go through the table, others keep their low six bits: 0x5C20 gives 31,
// 0x0041 gives 1.
u16 rc_translate(u16 code) {
    if ((code >> 8) != 0x5C)
        return code & 63;
    u8 low = code & 0xFF;
    if (low <= 0x09)
        return low;
    switch (low) {
    case 0x0C:
        return 16;
    case 0x0E:
        return 12;
    case 0x0F:
        return 13;
    case 0x16:
        return 21;
    case 0x17:
        return 22;
    case 0x20:
        return 31;
    case 0x27:
        return 24;
    case 0x28:
        return 15;
    case 0x2D:
        return 19;
    case 0x2E:
        return 10;
    case 0x2F:
        return 11;
    case 0x30:
        return 14;
    case 0x3B:
        return 20;
    case 0x52:
        return 18;
    case 0x53:
        return 83;
    case 0x54:
        return 84;
    case 0x55:
        return 17;
    case 0x82:
        return 23;
    default:
        return kKeyNone;
    }
}

void rc_open() {
    int fd = plat_open("/dev/dbox/rc0", kRdOnly | kNonBlock);
    if (fd < 0)
        return;
    g_input.rc_fd = fd;
    plat_ioctl(fd, 0, 1);
    // Drops up to 32 bytes of older key presses, so the first poll does not act on them.
    u8 drop[32];
    plat_read(fd, drop, sizeof drop);
}

void rc_poll() {
    u8 buf[32];
    int n = g_input.rc_fd >= 0 ? plat_read(g_input.rc_fd, buf, sizeof buf) : 0;
    if (n < 2) {
        g_input.current_code = kKeyNone;
        return;
    }
    u16 key = rc_translate(rc_code(buf[n - 2], buf[n - 1]));
    g_input.current_code = key;
    if (key == kKeyNone)
        return;
    // A poll made during osd_pause ends here, so pause and quit reach key_event and no second
    // pause opens.
    if (g_input.pause_running) {
        g_input.key_event = key;
        return;
    }
    if (key == kKeyPause) {
        if (fb_is_open()) {
            g_input.pause_running = true;
            osd_pause();
            g_input.pause_running = false;
        }
        return;
    }
    // Quit shows in current_code alone; key_event keeps its earlier value.
    if (key == kKeyQuit)
        return;
    g_input.key_event = key;
}

void rc_close() {
    if (g_input.rc_fd >= 0)
        plat_close(g_input.rc_fd);
    g_input.rc_fd = -1;
}

} // namespace zsel
