// Remote control input: /dev/dbox/rc0, read without blocking, one poll at a time.
#pragma once

#include "plat.h"

namespace zsel {

constexpr u16 kKeyUp = 12, kKeyDown = 13, kKeyOk = 14, kKeyPause = 15, kKeyGreen = 17, kKeyRed = 19,
              kKeyQuit = 31, kKeyNone = 238, kKeyTimeout = 254, kKeyCleared = 255;

struct InputState {
    int rc_fd;
    u16 current_code;
    u16 key_event;
    bool pause_running;
};

extern InputState g_input;

void input_reset();
// Key number of a remote-control code given as its two bytes, high byte first.
u16 rc_translate(u16 code);
inline u16 rc_code(u8 high, u8 low) {
    return static_cast<u16>((high << 8) | low);
}
void rc_open();
void rc_poll();
void rc_close();

} // namespace zsel
