/*
 * Draws into a memory-mapped frame buffer of one byte per pixel, each byte an index into the
 * colour map. fb_open sets the mode, checks it and maps the memory into g_screen, which the
 * drawing routines share; they need that mapping and, apart from fb_overlay_image, do not clip.
 * Colour changes stay in the arrays of g_screen until fb_load_colormap hands them to the driver.
 * fb_close blanks the picture, puts the earlier mode back and drops the mapping.
 */
#include "fb.h"

#include "rc.h"
#include "vector_font.h"

namespace zsel {

ScreenState g_screen;

namespace {

void mem_set(u8* p, int v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        p[i] = static_cast<u8>(v);
}

void mem_copy(u8* d, const u8* s, u32 n) {
    for (u32 i = 0; i < n; ++i)
        d[i] = s[i];
}

// Must hold each value from 0 to 63 once: dissolve takes one per step as a place in an 8x8 cell,
// and a repeated value would leave another pixel unchanged.
const u8 kDissolve[64] = {0,  2,  11, 23, 5,  31, 33, 29, 14, 53, 59, 36, 35, 3,  49, 1,
                          16, 19, 56, 34, 58, 32, 51, 12, 4,  52, 63, 7,  57, 50, 6,  24,
                          43, 48, 39, 8,  20, 44, 27, 42, 10, 55, 61, 21, 17, 37, 47, 25,
                          54, 28, 18, 46, 60, 9,  30, 38, 62, 26, 15, 13, 41, 22, 40, 45};

// Rows are fb_line_length bytes apart, which may be more than the visible width. There is no range
// check, so x and y must lie on the screen.
u8* at(int x, int y) {
    return g_screen.fb_mem + static_cast<long>(y) * g_screen.fb_line_length + x;
}

} // namespace

void screen_reset() {
    u8* p = reinterpret_cast<u8*>(&g_screen);
    for (u32 i = 0; i < sizeof g_screen; ++i)
        p[i] = 0;
    // 0 is a valid descriptor, so the zeroed field needs a value that means none.
    g_screen.fb_fd = -1;
}

bool fb_is_open() {
    return g_screen.fb_mem != nullptr;
}

void fb_set_color(int entry, int r, int g, int b) {
    ScreenState& s = g_screen;
    // The map holds 16 bits per channel, so an 8-bit level goes into the high byte: 210 (0xD2)
    // becomes 0xD200.
    s.red[entry] = static_cast<u16>(r << 8);
    s.green[entry] = static_cast<u16>(g << 8);
    s.blue[entry] = static_cast<u16>(b << 8);
    // Rewritten for the whole map on each call, which replaces the 0xFFFF that fb_open first puts
    // in each entry; afterwards entry 0 alone keeps it.
    for (int i = 0; i < 256; ++i)
        s.transp[i] = i == 0 ? 0xFFFF : 0;
}

void fb_load_colormap() {
    int r = plat_ioctl(g_screen.fb_fd, kFbPutCmap,
                       reinterpret_cast<unsigned long>(&g_screen.colour_map));
    if (r < 0)
        plat_report("FBSetCMap", -r);
}

// Opens the device itself when device is -1, otherwise uses the given descriptor. On failure
// fb_mem is not set, so after screen_reset fb_is_open stays false and fb_close does nothing.
int fb_open(int width, int height, int bpp, int device) {
    ScreenState& s = g_screen;
    int fd = device;
    if (device == -1) {
        fd = plat_open("/dev/fb/0", kRdWr);
        if (fd < 0) {
            plat_report("failed - open /dev/fb/0", -fd);
            return -1;
        }
    }
    s.fb_fd = fd;
    int r = plat_ioctl(fd, kFbGetVar, reinterpret_cast<unsigned long>(&s.screen_mode));
    if (r < 0) {
        plat_report("failed - FBIOGET_VSCREENINFO", -r);
        return -1;
    }
    // Copied before any field changes, since fb_close and the mode check below restore from it.
    s.saved_mode = s.screen_mode;
    s.colour_map.start = 0;
    s.colour_map.len = 256;
    s.colour_map.red = s.red;
    s.colour_map.green = s.green;
    s.colour_map.blue = s.blue;
    s.colour_map.transp = s.transp;
    for (int i = 0; i < 256; ++i) {
        s.red[i] = s.green[i] = s.blue[i] = 0x6464;
        s.transp[i] = 0xFFFF;
    }
    s.screen_mode.xres = s.screen_mode.xres_virtual = static_cast<u32>(width);
    s.screen_mode.yres = s.screen_mode.yres_virtual = static_cast<u32>(height);
    s.screen_mode.bits_per_pixel = static_cast<u32>(bpp);
    r = plat_ioctl(fd, kFbPutVar, reinterpret_cast<unsigned long>(&s.screen_mode));
    if (r < 0)
        plat_report("FBSetMode", -r);
    // The driver may adjust what it was asked for, so the checks below work on the mode read back.
    r = plat_ioctl(fd, kFbGetVar, reinterpret_cast<unsigned long>(&s.screen_mode));
    if (r < 0)
        plat_report("failed - FBIOGET_VSCREENINFO", -r);
    fb_set_color(1, 0, 0, 0);
    fb_set_color(0, 1, 1, 1);
    fb_set_color(2, 210, 210, 210);
    fb_set_color(3, 240, 50, 80);
    fb_load_colormap();
    if (s.screen_mode.bits_per_pixel != 8)
        return -1;
    FbFix fix;
    r = plat_ioctl(fd, kFbGetFix, reinterpret_cast<unsigned long>(&fix));
    if (r < 0) {
        plat_report("failed - FBIOGET_FSCREENINFO", -r);
        return -1;
    }
    // A mode the driver did not take as asked must not be drawn into: every routine
    // assumes the full 720x576 and rows of line_length bytes inside the mapping.
    const FbVar& m = s.screen_mode;
    // Multiplied in 64 bits so that a large line length cannot wrap and pass the test. Rows of 720
    // bytes need 720 * 576 = 414720.
    u64 need = static_cast<u64>(fix.line_length) * m.yres;
    if (m.xres < static_cast<u32>(width) || m.yres < static_cast<u32>(height) ||
        fix.line_length < m.xres || need > fix.smem_len) {
        plat_out(2, "failed - screen mode\n");
        plat_ioctl(fd, kFbPutVar, reinterpret_cast<unsigned long>(&s.saved_mode));
        return -1;
    }
    int err = 0;
    void* mem = plat_mmap(fd, fix.smem_len, &err);
    if (!mem) {
        plat_report("failed - mmap", err);
        return -1;
    }
    s.fb_mem = static_cast<u8*>(mem);
    s.fb_mem_size = fix.smem_len;
    s.fb_line_length = fix.line_length;
    mem_set(s.fb_mem, 1, s.fb_line_length * m.yres);
    return 0;
}

void fb_close() {
    ScreenState& s = g_screen;
    if (!s.fb_mem)
        return;
    // Blanked while the mapping still exists; after plat_munmap the address must not be used.
    mem_set(s.fb_mem, 0, s.fb_line_length * s.screen_mode.yres);
    if (s.fb_mem_size != 0) {
        plat_ioctl(s.fb_fd, kFbPutVar, reinterpret_cast<unsigned long>(&s.saved_mode));
        plat_munmap(s.fb_mem, s.fb_mem_size);
    }
    // Marks the screen as closed, so a second call returns at once.
    s.fb_mem = nullptr;
    s.fb_mem_size = 0;
}

void fb_put_pixel(int x, int y, int colour) {
    *at(x, y) = static_cast<u8>(colour);
}

void fb_hline(int x, int y, int width, int colour) {
    if (width > 0)
        mem_set(at(x, y), colour, static_cast<u32>(width));
}

void fb_vline(int x, int y, int height, int colour) {
    for (int i = 0; i < height; ++i)
        *at(x, y + i) = static_cast<u8>(colour);
}

void fb_fill_box(int x, int y, int width, int height, int colour) {
    for (int i = 0; i < height; ++i)
        fb_hline(x, y + i, width, colour);
}

// The lower edge lies at y + height and the right edge at x + width, one pixel beyond a filled box
// of the same size: 650, 50, 20, 460 reaches column 670 and row 510.
void fb_draw_box(int x, int y, int width, int height, int colour) {
    fb_hline(x, y, width, colour);
    fb_hline(x, y + height, width, colour);
    fb_vline(x, y, height, colour);
    fb_vline(x + width, y, height, colour);
}

// Packs the rows without the padding of the frame buffer, so buffer must hold width * height
// bytes. fb_copy_image takes the same layout back.
void fb_save_area(int x, int y, int width, int height, u8* buffer) {
    for (int i = 0; i < height; ++i)
        mem_copy(buffer + i * width, at(x, y + i), static_cast<u32>(width));
}

void fb_copy_image(int x, int y, int width, int height, const u8* image) {
    if (width <= 0 || height <= 0)
        return;
    for (int i = 0; i < height; ++i)
        mem_copy(at(x, y + i), image + i * width, static_cast<u32>(width));
}

// Pixels of value 0 are left out, so the background shows through them. Output is clipped at
// columns 0 and 687 and at the bottom, but not at the top: y must not be negative. With doubled
// set, each image pixel covers 2x2 screen pixels.
void fb_overlay_image(int x, int y, int w, int h, const u8* image, bool doubled) {
    const int vh = static_cast<int>(g_screen.screen_mode.yres);
    if (w == 0 || h <= 0 || y >= vh)
        return;
    if (!doubled) {
        for (int r = 0; r < h && y + r < vh; ++r) {
            if (x > 687)
                continue;
            for (int c = 0; c < w && x + c <= 687; ++c) {
                u8 p = image[r * w + c];
                if (x + c >= 0 && p != 0)
                    *at(x + c, y + r) = p;
            }
        }
        return;
    }
    for (int r = 0; r < h && y + 2 * r < vh; ++r) {
        int c = 0;
        for (; c < w && x + 2 * c < 688; ++c) {
            u8 p = image[r * w + c];
            int sx = x + 2 * c;
            if (sx < 0 || p == 0)
                continue;
            *at(sx, y + 2 * r) = p;
            *at(sx + 1, y + 2 * r) = p;
        }
        if (y + 2 * r + 1 >= vh)
            continue;
        // copy the span as it now stands into the second row
        int from = x < 0 ? 0 : x;
        // c stopped at the image width or the right limit, so this is one past the last column
        // reached: x 50 and w 25 give 100.
        int to = x + 2 * c;
        if (to > from)
            mem_copy(at(from, y + 2 * r + 1), at(from, y + 2 * r), static_cast<u32>(to - from));
    }
}

namespace {

// Each of the 64 steps changes one pixel in every 8x8 cell, so the picture fades evenly; a table
// value of 11 means column 1, row 3 of the cell. The screen size must be a multiple of 8, as
// 720x576 is, or the last cells would reach past the edge. saved must have the layout of the whole
// mapping; null fades to colour 0.
void dissolve(const u8* saved) {
    const int vw = static_cast<int>(g_screen.screen_mode.xres);
    const int vh = static_cast<int>(g_screen.screen_mode.yres);
    for (int s = 0; s < 64; ++s) {
        int dx = kDissolve[s] / 8, dy = kDissolve[s] % 8;
        for (int cy = 0; cy < vh; cy += 8) {
            for (int cx = 0; cx < vw; cx += 8) {
                u8* p = at(cx + dx, cy + dy);
                *p = saved ? saved[p - g_screen.fb_mem] : 0;
            }
        }
    }
}

void poll_until_released() {
    do {
        rc_poll();
    } while (g_input.current_code != kKeyNone);
}

} // namespace

void osd_pause() {
    if (!fb_is_open())
        return;
    ScreenState& s = g_screen;
    // Without memory for the copy the picture stays on screen, but the pause itself still works.
    u8* copy = static_cast<u8*>(plat_alloc(s.fb_mem_size));
    if (copy) {
        mem_copy(copy, s.fb_mem, s.fb_mem_size);
        dissolve(nullptr);
    }
    // The press that began the pause must be released and its event dropped, or it would end the
    // pause at once. The same is done after the closing press, so that the caller does not see it.
    poll_until_released();
    g_input.key_event = kKeyNone;
    while (g_input.key_event != kKeyPause) {
        plat_sleep_ms(100);
        rc_poll();
    }
    if (copy) {
        dissolve(copy);
        plat_free(copy, s.fb_mem_size);
    }
    poll_until_released();
    g_input.key_event = kKeyNone;
}

// Draws text scaled to h rows and returns the width used. Glyphs are stored on a grid of 132 rows
// and columns, as vertical runs of ink for one column at a time. Returns 0 with nothing drawn when
// the text is empty or holds a character without a glyph.
int fb_draw_text(int x, int y, int h, const char* text, int fg, int bg) {
    if (h <= 0 || !text[0])
        return 0;
    for (const char* p = text; *p; ++p) {
        u8 c = static_cast<u8>(*p);
        if (c >= 128 || kFontOffsets[c] == 0)
            return 0;
    }
    bool marked[132];
    for (int i = 0; i < 132; ++i)
        marked[i] = false;
    for (int i = 0; i < h; ++i) {
        int k = i * 132 / h;
        if (k < 132)
            marked[k] = true;
    }
    const int start = x;
    bool column[132];
    for (const char* p = text; *p; ++p) {
        u32 pos = kFontOffsets[static_cast<u8>(*p)];
        for (int k = 0; k < 132; ++k)
            column[k] = false;
        int j = 0;
        for (;;) {
            if (pos >= static_cast<u32>(kFontStreamSize))
                return x - start;
            u8 b = kFontStream[pos++];
            // A byte below 128 is the first row of a run and the next byte its length; runs add up
            // in column until a byte of 128 or more draws them. The bytes 10, 5, 130 ink rows 10
            // to 14 in two grid columns.
            if (b < 128) {
                if (pos >= static_cast<u32>(kFontStreamSize))
                    return x - start;
                int n = kFontStream[pos++];
                for (int k = b; k < b + n && k < 132; ++k)
                    column[k] = true;
                continue;
            }
            for (int n = b & 63; n > 0; --n, ++j) {
                if (j >= 132 || !marked[j])
                    continue;
                // Grid row 0 is the bottom of the glyph, so drawing goes upwards from the last
                // screen row.
                int py = y + h - 1;
                for (int k = 0; k < 132; ++k) {
                    if (!marked[k])
                        continue;
                    // A bg of 0 leaves the pixels around the strokes as they are.
                    if (column[k])
                        fb_put_pixel(x, py, fg);
                    else if (bg != 0)
                        fb_put_pixel(x, py, bg);
                    --py;
                }
                ++x;
            }
            for (int k = 0; k < 132; ++k)
                column[k] = false;
            // Above 192 the byte also closes the glyph: 195 draws three grid columns and ends it.
            if (b > 192)
                break;
        }
    }
    return x - start;
}

} // namespace zsel
