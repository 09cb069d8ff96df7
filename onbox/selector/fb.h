// Screen layer: the frame buffer in 720x576 at 8 bits per pixel, with a 256-entry colour map.
#pragma once

#include "plat.h"

namespace zsel {

// The kernel's variable and fixed screen information, as a 32-bit box lays them out.
struct FbBitfield {
    // Bit position and width of one colour channel within a pixel.
    u32 offset, length, msb_right;
};
// The kernel fills and reads this as raw bytes through ioctl, so the order and width of the fields
// must stay as they are.
struct FbVar {
    u32 xres, yres, xres_virtual, yres_virtual, xoffset, yoffset, bits_per_pixel, grayscale;
    FbBitfield red, green, blue, transp;
    u32 nonstd, activate, height, width, accel_flags, pixclock, left_margin, right_margin,
        upper_margin, lower_margin, hsync_len, vsync_len, sync, vmode, rotate, colorspace,
        reserved[4];
};
// Filled by kFbGetFix; fb_open takes the mapping size from smem_len and the row distance from
// line_length.
struct FbFix {
    char id[16];
    u32 smem_start, smem_len, type, type_aux, visual;
    u16 xpanstep, ypanstep, ywrapstep;
    u32 line_length, mmio_start, mmio_len, accel;
    u16 capabilities, reserved[2];
};
// The four pointers each lead to len values, for the entries from start on.
struct FbCmap {
    u32 start, len;
    u16 *red, *green, *blue, *transp;
};

// Request numbers of the Linux frame buffer interface.
constexpr u32 kFbGetVar = 0x4600;
constexpr u32 kFbPutVar = 0x4601;
constexpr u32 kFbGetFix = 0x4602;
constexpr u32 kFbPutCmap = 0x4605;

// After fb_open, colour_map points into the arrays of this same object, so a copy of it would
// still refer to the original's colours.
struct ScreenState {
    int fb_fd;
    FbVar screen_mode;
    FbVar saved_mode;
    FbCmap colour_map;
    u16 red[256], green[256], blue[256], transp[256];
    // Null while the screen is closed; fb_is_open tests this and not fb_fd.
    u8* fb_mem;
    // Length of the whole mapping, needed to unmap it and to size the copy in osd_pause; it may
    // exceed the visible rows.
    u32 fb_mem_size;
    u32 fb_line_length;
};

extern ScreenState g_screen;

void screen_reset();
bool fb_is_open();
int fb_open(int width, int height, int bpp, int device);
void fb_close();
void fb_set_color(int entry, int r, int g, int b);
void fb_load_colormap();
void fb_put_pixel(int x, int y, int colour);
void fb_hline(int x, int y, int width, int colour);
void fb_vline(int x, int y, int height, int colour);
void fb_fill_box(int x, int y, int width, int height, int colour);
void fb_draw_box(int x, int y, int width, int height, int colour);
void fb_save_area(int x, int y, int width, int height, u8* buffer);
void fb_copy_image(int x, int y, int width, int height, const u8* image);
void fb_overlay_image(int x, int y, int width, int height, const u8* image, bool doubled);
void osd_pause();
int fb_draw_text(int x, int y, int height, const char* text, int fg, int bg);

} // namespace zsel
