// The boot menu: media, listings, the entry list and the key loop.
#pragma once

#include "plat.h"
#include "state.h"

namespace zsel {

constexpr int kRowTop[6] = {50, 130, 210, 290, 370, 450};

// Returns the first key (or the first key `key`, 0 = any) within n polls of 10 ms, or 254.
u16 wait_key(int polls, u16 key);
void draw_menu_bar(int x, int y, int w);
int run_boot_menu();

// Text of the flash entry (slot 0, kSlotChars + 1 bytes) from the model line and release.
void flash_entry_text(const char* model_line, const char* release, char* slot);

// Geometry of the list, shared with tests.
struct MenuPos {
    int offset; // entry in the top row
    int row;    // selected row 0..5
};
MenuPos menu_initial(int default_index);
inline int scroll_step(int last_index) {
    return 452 / (last_index + 1);
}
inline int thumb_y(int offset, int last_index) {
    return 54 + offset * scroll_step(last_index);
}
inline int thumb_h(int last_index) {
    return 6 * scroll_step(last_index);
}
// Applies key 12/13 to the position; returns true when the list scrolled.
bool menu_move(MenuPos& p, u16 key, int last_index);

// Arrow picture of the selection bar and the logo bitmap.
u8 arrow_pixel(int row, int col);
extern const u8 kLogo[25 * 250];

} // namespace zsel
