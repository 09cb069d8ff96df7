// Pure logic of the selector: configuration lines, boot script, checks, keys, geometry,
// font and drawing into a memory display.
#include "boot.h"
#include "config.h"
#include "fb.h"
#include "lines.h"
#include "menu.h"
#include "rc.h"
#include "state.h"
#include "vector_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zsel;

namespace {

// Runs config_parse on in-memory text. With file false it passes a null reader, which stands for a
// missing file, as distinct from an empty text, which is a file with no lines. The state starts
// zeroed, so values from an earlier case cannot leak in.
SelectorState parse(const std::string& text, bool file = true) {
    SelectorState s{};
    LineReader in(reinterpret_cast<const u8*>(text.data()), static_cast<int>(text.size()));
    config_parse(s, file ? &in : nullptr);
    return s;
}

std::string format(const SelectorState& s) {
    char out[512];
    int n = config_format(s, out, sizeof out);
    // A negative count means the text did not fit. The marker equals no expected text, so an
    // overflow shows up as a readable mismatch instead of a string built from a negative length.
    return n < 0 ? "<overflow>" : std::string(out, n);
}

// The returned length includes the byte that ended the line: "abc\n" gives 4, and "a\tb" gives 3
// although only "a" stays in the buffer. A carriage return (13) and 0x0B (11) are above ten and
// stay. The 0xE9 case catches a signed char comparison, where that byte would be negative and end
// the line at once.
TEST(CutLineEnd, CutsControlBytesUpToTenKeepsTheRest) {
    struct Case {
        std::string in, out;
        int len;
    } cases[] = {
        {"abc\n", "abc", 4},     {"abc\r\n", "abc\r", 5},       {"a\tb", "a", 3},
        {"x\x0by", "x\x0by", 3}, {"\xe9t\xe9", "\xe9t\xe9", 3}, {"", "", 0},
    };
    for (const Case& c : cases) {
        char buf[32];
        // The extra byte copies the terminator, which the cutter needs in order to stop on text
        // without a line end. Case texts must stay below 32 bytes.
        std::memcpy(buf, c.in.c_str(), c.in.size() + 1);
        EXPECT_EQ(cut_line_end(buf), c.len) << c.in;
        EXPECT_EQ(std::string(buf), c.out) << c.in;
    }
}

TEST(Config, ReadsTheEightLines) {
    SelectorState s = parse("1.8\nAurora\nwhatever\nno\nyes\nexport/img\n10.0.0.2\n10.0.0.9\n");
    EXPECT_STREQ(s.cfg_version, "1.8");
    EXPECT_STREQ(s.cfg_image, "Aurora");
    EXPECT_TRUE(s.menu_off);
    EXPECT_FALSE(s.logo_off);
    EXPECT_STREQ(s.nfs_share, "export/img");
    EXPECT_STREQ(s.nfs_server, "10.0.0.2");
    EXPECT_STREQ(s.box_ip, "10.0.0.9");
    EXPECT_EQ(format(s), "1.8\nAurora\nAurora\nno\nyes\nexport/img\n10.0.0.2\n10.0.0.9\n");
}

// Any first line other than exactly "1.8" discards the whole file. The CR LF case falls under this
// rule too, because the kept carriage return makes the version "1.8\r". Lines absent after a valid
// version become empty values, not the default "no". Only lower-case "no" switches the menu or
// logo off.
TEST(Config, DefaultsAndTheirEdges) {
    const std::string defaults = "1.8\nFlashImage\nFlashImage\nyes\nyes\nno\nno\nno\n";
    struct Case {
        const char* what;
        std::string file;
        bool exists;
        std::string written;
    } cases[] = {
        {"no file", "", false, defaults},
        {"empty file", "", true, defaults},
        {"other version", "1.7\nImg\nImg\nno\nno\nx\ny\nz\n", true, defaults},
        {"CR LF line ends", "1.8\r\nImg\r\nImg\r\nno\r\nno\r\nx\r\ny\r\nz\r\n", true, defaults},
        {"ends after line 5", "1.8\nImg\nImg\nyes\nno\n", true, "1.8\nImg\nImg\nyes\nno\n\n\n\n"},
        {"No and NO show the menu", "1.8\nImg\nImg\nNo\nNO\nno\nno\nno\n", true,
         "1.8\nImg\nImg\nyes\nyes\nno\nno\nno\n"},
        {"no final LF", "1.8\nImg\nImg\nyes\nyes\nno\nno\nno", true,
         "1.8\nImg\nImg\nyes\nyes\nno\nno\nno\n"},
        {"tab ends a value", "1.8\nImg\tx\nImg\nyes\nyes\nno\nno\nno\n", true,
         "1.8\nImg\nImg\nyes\nyes\nno\nno\nno\n"},
    };
    for (const Case& c : cases) {
        SelectorState s = parse(c.file, c.exists);
        EXPECT_EQ(format(s), c.written) << c.what;
    }
}

TEST(Config, LongValuesAreCutWithoutSpillingIntoTheNextLine) {
    std::string longImage(40, 'a');
    std::string longShare(200, 's');
    std::string longIp = "192.168.100.200.300.400";
    SelectorState s =
        parse("1.8\n" + longImage + "\ncopy\nno\nno\n" + longShare + "\nserver\n" + longIp + "\n");
    // The values are cut to 31, 131 and 19 characters, and the rest of each long line is dropped.
    // If the remainder were read as the next line, every later value would shift, which the checks
    // of both flags and of the server name would show.
    EXPECT_EQ(std::string(s.cfg_image), std::string(31, 'a'));
    EXPECT_TRUE(s.menu_off);
    EXPECT_TRUE(s.logo_off);
    EXPECT_EQ(std::string(s.nfs_share), std::string(131, 's'));
    EXPECT_STREQ(s.nfs_server, "server");
    EXPECT_EQ(std::string(s.box_ip), longIp.substr(0, 19));
    // a long first line is not the version
    EXPECT_STREQ(parse("1.8" + std::string(20, ' ') + "\nImg\n").cfg_image, "FlashImage");
}

// Names made of one or two dots would be path steps, and a leading hyphen could be read as an
// option, so they are refused while "..." passes. The underscore is refused as well; the font has
// no glyph for it.
TEST(Names, ImageNameRule) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"Aurora-4.4", true}, {"a=b", true},       {"X", true},    {"", false},
                 {".", false},         {"..", false},       {"-rf", false}, {"a b", false},
                 {"a;b", false},       {"a'b", false},      {"a/b", false}, {"$(x)", false},
                 {"a_b", false},       {"\xe4rger", false}, {"...", true}};
    for (const Case& c : cases)
        EXPECT_EQ(image_name_ok(c.name), c.ok) << c.name;
}

// An empty host passes, unlike an empty image name. Export paths may contain slashes, but spaces
// and shell characters are refused in both kinds of value.
TEST(Names, NfsValuesThatReachTheShell) {
    EXPECT_TRUE(host_value_ok("192.168.0.10"));
    EXPECT_TRUE(host_value_ok("nas-1.local"));
    EXPECT_TRUE(host_value_ok(""));
    EXPECT_FALSE(host_value_ok("1.2.3.4;reboot"));
    EXPECT_FALSE(host_value_ok("-o"));
    EXPECT_FALSE(host_value_ok("a b"));
    EXPECT_TRUE(export_value_ok("srv/dreambox/images"));
    EXPECT_FALSE(export_value_ok("x y"));
    EXPECT_FALSE(export_value_ok("x&"));
    EXPECT_FALSE(export_value_ok("$(id)"));

    SelectorState s{};
    config_defaults(s);
    EXPECT_FALSE(nfs_wanted(s)); // "no"
    std::strcpy(s.nfs_share, "export");
    std::strcpy(s.nfs_server, "10.0.0.2");
    std::strcpy(s.box_ip, "10.0.0.9");
    EXPECT_TRUE(nfs_wanted(s));
    // One unacceptable value is enough to turn NFS off, even though the share and server are still
    // good. The text has 15 characters, so it fits the field.
    std::strcpy(s.box_ip, "10.0.0.9 up; rm");
    EXPECT_FALSE(nfs_wanted(s));
    s = parse("1.8\nImg\nImg\nyes\nyes\n"); // empty NFS values: tried as they are
    EXPECT_TRUE(nfs_wanted(s));
}

TEST(BootScript, Texts) {
    char out[512];
    // ASSERT stops the test here on failure, since comparing a buffer that was never filled would
    // be meaningless.
    ASSERT_GT(boot_script_text(false, "/hdd/ztsel/Img", out, sizeof out), 0);
    EXPECT_STREQ(out, "#!/bin/sh\n\nkillall -9 rcS init smbd nmbd inetd\nrm -f /tmp/ztp\n"
                      "chroot /hdd/ztsel/Img ../go\n");
    // The flag selects the script that starts /sbin/init instead of the image's go file. $(uname
    // -r) and $* must appear literally, as the shell expands them when the script runs. The final
    // umount is for the case where the image has no executable init, because exec does not return.
    ASSERT_GT(boot_script_text(true, "/mnt/cf/ztsel/Img", out, sizeof out), 0);
    EXPECT_STREQ(out, "#!/bin/sh\n\n"
                      "rm -f /mnt/cf/ztsel/Img/lib/modules/$(uname -r)/.*\n"
                      "mount -n -t devfs none /mnt/cf/ztsel/Img/dev\n"
                      "rm -f /tmp/ztp\n"
                      "if chroot /mnt/cf/ztsel/Img /bin/sh -c '[ -x /sbin/init ]'; then\n"
                      "   exec chroot /mnt/cf/ztsel/Img /sbin/init \"$*\"\n"
                      "fi\n"
                      "umount -n /mnt/cf/ztsel/Img/dev\n");
    // Twenty bytes cannot hold even the header and the first command, and the result must be -1
    // rather than a shortened script.
    EXPECT_EQ(boot_script_text(false, "/hdd/ztsel/Img", out, 20), -1);
}

TEST(BootScript, MediumOfAnEntryAndItsFolder) {
    SelectorState s{};
    // Each first_ value opens a range that runs up to the next one: 1 and 2 are CF, 3 and 4 USB, 5
    // and 6 HDD, 7 and 8 NFS. Slot 0 of the expected table only keeps the indexes aligned and is
    // not checked.
    s.first_usb = 3;
    s.first_hdd = 5;
    s.first_nfs = 7;
    s.last_index = 8;
    s.usb_listed = s.hdd_listed = s.nfs_listed = true;
    const Medium expect[] = {kCf, kCf, kCf, kUsb, kUsb, kHdd, kHdd, kNfs, kNfs};
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(entry_medium(s, i), expect[i]) << i;
    s.nfs_listed = false; // an unlisted medium's range falls to the one before
    EXPECT_EQ(entry_medium(s, 8), kHdd);
    char dir[64];
    image_dir(kNfs, "Img", dir, sizeof dir);
    EXPECT_STREQ(dir, "/mnt/nfs/ztsel/Img");
    // The line names the mount points of the other media and leaves out the one the image is
    // started from.
    EXPECT_STREQ(unmount_line(kUsb), "umount /hdd /mnt/cf /mnt/nfs");
    EXPECT_STREQ(start_file(true), "/sbin/init");
    EXPECT_STREQ(start_file(false), "/go");
}

// Codes with high byte 0x5C go through a table, and those without an entry, such as 0x0A and 0x99,
// give 238. The last three rows have other high bytes and expect the low six bits of the low byte:
// 0xC7 is 199, and 199 & 63 is 7.
TEST(Keys, Translation) {
    struct Case {
        u8 hi, lo;
        u16 key;
    } cases[] = {
        {0x5C, 0x00, 0},   {0x5C, 0x09, 9},   {0x5C, 0x0C, 16}, {0x5C, 0x0E, 12}, {0x5C, 0x0F, 13},
        {0x5C, 0x16, 21},  {0x5C, 0x17, 22},  {0x5C, 0x20, 31}, {0x5C, 0x27, 24}, {0x5C, 0x28, 15},
        {0x5C, 0x2D, 19},  {0x5C, 0x2E, 10},  {0x5C, 0x2F, 11}, {0x5C, 0x30, 14}, {0x5C, 0x3B, 20},
        {0x5C, 0x52, 18},  {0x5C, 0x53, 83},  {0x5C, 0x54, 84}, {0x5C, 0x55, 17}, {0x5C, 0x82, 23},
        {0x5C, 0x99, 238}, {0x5C, 0x0A, 238}, {0x00, 0x0D, 13}, {0xFF, 0xC7, 7},  {0x5D, 0x30, 48}};
    for (const Case& c : cases)
        EXPECT_EQ(rc_translate(rc_code(c.hi, c.lo)), c.key) << std::hex << c.hi << c.lo;
}

TEST(MenuGeometry, TenEntriesWithDefaultEight) {
    // The selected entry is offset plus row, and the row goes no further than 5, so six entries
    // are visible. Entry 8 therefore needs offset 3, while entry 4 fits without scrolling.
    MenuPos p = menu_initial(8);
    EXPECT_EQ(p.offset, 3);
    EXPECT_EQ(p.row, 5);
    // The argument is the last index, so 9 means ten entries. Ten steps of 45 make a track of 450,
    // and the thumb covers six of them, 270. At the largest offset, 4, it ends at 54 + 180 + 270 =
    // 504, exactly the end of the track.
    EXPECT_EQ(scroll_step(9), 45);
    EXPECT_EQ(thumb_h(9), 270);
    EXPECT_EQ(thumb_y(3, 9), 54 + 3 * 45);
    EXPECT_EQ(menu_initial(4).offset, 0);
    EXPECT_EQ(menu_initial(4).row, 4);
}

// The result tells whether the list scrolled, not whether the selection moved. From {2, 1}, up
// changes the row to 0 and still returns false; the next up has no row left, lowers the offset and
// returns true.
TEST(MenuGeometry, MovingAtBothEnds) {
    MenuPos p{0, 0};
    EXPECT_FALSE(menu_move(p, kKeyUp, 9));
    EXPECT_EQ(p.offset + p.row, 0);
    p = {4, 5}; // entry 9, the last
    EXPECT_FALSE(menu_move(p, kKeyDown, 9));
    EXPECT_EQ(p.offset, 4);
    EXPECT_EQ(p.row, 5);
    p = {3, 5};
    EXPECT_TRUE(menu_move(p, kKeyDown, 9));
    EXPECT_EQ(p.offset, 4);
    EXPECT_EQ(p.row, 5);
    p = {2, 1};
    EXPECT_FALSE(menu_move(p, kKeyUp, 9));
    EXPECT_EQ(p.offset, 2);
    EXPECT_EQ(p.row, 0);
    EXPECT_TRUE(menu_move(p, kKeyUp, 9));
    EXPECT_EQ(p.offset, 1);
    EXPECT_EQ(p.row, 0);
    p = {0, 2}; // three entries: down stops on the last
    menu_move(p, kKeyDown, 2);
    EXPECT_EQ(p.row, 2);
}

TEST(MenuGeometry, FlashEntryStaysInItsSlot) {
    // One byte more than the slot's characters, for the terminator.
    char slot[kSlotChars + 1];
    // The name is what follows the equals sign, so "t=" gives an empty name and the text begins
    // with the space.
    flash_entry_text("type=DM7020", "2.6.9", slot);
    EXPECT_STREQ(slot, "DM7020 FlashImage 2.6.9");
    flash_entry_text("type=DM7020-ABCDEFG", "2.6.18-custom-build", slot);
    EXPECT_STREQ(slot, "DM7020-ABCDEFG FlashImage 2"); // 27 characters
    flash_entry_text("t=", "2.4.2x", slot);
    EXPECT_STREQ(slot, " FlashImage 2.4.2x");
}

TEST(MenuGeometry, ArrowIsATrianglePointingRight) {
    // The arguments are row and column. The expected values fit one rule: a pixel is 3 while its
    // column is below the smaller of row and 50 - row, else 5. Row 40 is thus inked up to column
    // 9, and rows 0 and 50 not at all.
    EXPECT_EQ(arrow_pixel(0, 0), 5);
    EXPECT_EQ(arrow_pixel(25, 24), 3);
    EXPECT_EQ(arrow_pixel(25, 25 - 1), 3);
    EXPECT_EQ(arrow_pixel(10, 9), 3);
    EXPECT_EQ(arrow_pixel(10, 10), 5);
    EXPECT_EQ(arrow_pixel(50, 0), 5);
    EXPECT_EQ(arrow_pixel(40, 9), 3);
}

// A memory display with rows longer than the visible width.
struct MemScreen {
    // The stride is 48 bytes longer than the visible width, so code that steps by xres instead of
    // the line length puts its pixels in the wrong place and fails.
    static constexpr int kW = 720, kH = 576, kLine = 768;
    // Filled with 1, a value the tests do not draw with, so an untouched pixel differs from a
    // drawn one and from a written 0.
    std::vector<u8> mem = std::vector<u8>(kLine * kH, 1);
    // The drawing functions work on the global g_screen, so a MemScreen must exist before they are
    // called, and two must not be alive at once.
    MemScreen() {
        screen_reset();
        g_screen.fb_mem = mem.data();
        g_screen.fb_mem_size = static_cast<u32>(mem.size());
        g_screen.fb_line_length = kLine;
        g_screen.screen_mode.xres = kW;
        g_screen.screen_mode.yres = kH;
    }
    // The destructor body runs before mem is freed, so the shared screen is reset while its memory
    // still exists.
    ~MemScreen() { screen_reset(); }
    u8 at(int x, int y) const { return mem[static_cast<size_t>(y) * kLine + x]; }
    // bounding box of pixels of a colour
    void bounds(int colour, int& x0, int& y0, int& x1, int& y1) const {
        // These start values remain when no pixel has the colour, so x1 == -1 means the colour was
        // not found.
        x0 = y0 = 1 << 30;
        x1 = y1 = -1;
        // The scan covers the full line length, including the columns right of the visible width,
        // so drawing that spills over there is noticed.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kLine; ++x)
                if (at(x, y) == colour) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
    }
};

// Widths depend on the height only up to 132: "A" is 56 wide at both 132 and 200.
TEST(Font, WidthsOfTheSelectorsTexts) {
    MemScreen scr;
    struct Case {
        const char* text;
        int h, width;
    } cases[] = {{"FlashImage", 68, 159},
                 {"-", 68, 13},
                 {"CF", 28, 19},
                 {"USB", 28, 30},
                 {"HDD", 28, 30},
                 {"NFS", 28, 29},
                 {"Mounting NFS...", 42, 149},
                 {"A", 132, 56},
                 {"W", 132, 63},
                 {"A", 200, 56},
                 {" ", 132, 35}};
    for (const Case& c : cases)
        EXPECT_EQ(fb_draw_text(10, 10, c.h, c.text, 2, 0), c.width) << c.text << " " << c.h;
}

TEST(Font, CharacterSet) {
    // Offset 0 marks a character without a glyph, so no real glyph may start at the beginning of
    // the stream.
    int with = 0;
    for (int c = 0; c < 128; ++c)
        with += kFontOffsets[c] != 0;
    EXPECT_EQ(with, 84);
    // Both characters share one glyph.
    EXPECT_EQ(kFontOffsets['"'], kFontOffsets['`']);
    for (char c : std::string("<>[\\]^_{|}~\x7f"))
        EXPECT_EQ(kFontOffsets[static_cast<u8>(c)], 0u) << c;
    EXPECT_LE(kFontStreamSize, 9272);
    const u8* minus = kFontStream + kFontOffsets['-'];
    EXPECT_EQ(std::vector<u8>(minus, minus + 4), (std::vector<u8>{60, 4, 0x98, 0xC1}));
    EXPECT_EQ(kFontStream[kFontOffsets[' ']], 0xE3);
}

// A single character without a glyph suppresses the whole string, including its good letters and
// the background. Byte 0xE9 lies beyond the 128 characters checked in the offset table, so it must
// be refused too.
TEST(Font, UnshowableTextDrawsNothing) {
    MemScreen scr;
    for (const char* t : {"a_b", "caf\xe9", ""}) {
        EXPECT_EQ(fb_draw_text(10, 10, 68, t, 2, 3), 0) << t;
    }
    int x0, y0, x1, y1;
    scr.bounds(2, x0, y0, x1, y1);
    EXPECT_EQ(x1, -1);
    scr.bounds(3, x0, y0, x1, y1);
    EXPECT_EQ(x1, -1);
}

TEST(Font, HeightsAndBaseline) {
    for (int h : {28, 42, 68, 132, 200}) {
        // A new display for each height, otherwise the box of an earlier pass would widen the
        // measured bounds.
        MemScreen scr;
        // the background colour fills exactly the text's box, at most 132 rows high
        int w = fb_draw_text(100, 50, h, "Hg", 2, 3);
        int x0, y0, x1, y1;
        scr.bounds(3, x0, y0, x1, y1);
        // Above 132 the glyphs stop growing and sit at the bottom of the requested box. For h =
        // 200 at y = 50 the filled rows are 118 to 249.
        int rows = h > 132 ? 132 : h;
        EXPECT_EQ(y1, 50 + h - 1) << h; // stands on the bottom of the box
        EXPECT_EQ(y0, 50 + h - rows) << h;
        EXPECT_EQ(x0, 100) << h;
        EXPECT_GT(w, 0);
    }
}

TEST(Font, GlyphsStandOnTheBaseline) {
    MemScreen scr;
    // At height 132 one design row is one screen row, counted upwards from the bottom row 131.
    // Design row 30 therefore lands on screen row 101 and the tops of the capitals near row 12.
    fb_draw_text(0, 0, 132, "HIEZ", 2, 0);
    int x0, y0, x1, y1;
    scr.bounds(2, x0, y0, x1, y1);
    EXPECT_EQ(y1, 131 - 30); // design row 30 is the lowest inked row of capitals
    EXPECT_NEAR(y0, 131 - 119, 1);
}

TEST(Drawing, RowsUseTheLineLength) {
    MemScreen scr;
    // The box covers columns 700 to 719 and rows 10 and 11. Column 720 is still inside the line's
    // memory, so an overrun there would not crash and has to be checked.
    fb_fill_box(700, 10, 20, 2, 7);
    EXPECT_EQ(scr.at(719, 11), 7);
    EXPECT_EQ(scr.at(720, 11), 1);
    EXPECT_EQ(scr.at(700, 12), 1);
    // The right and bottom rules lie at x + w and y + h, just outside the w by h area, here column
    // 30 and row 110.
    fb_draw_box(10, 100, 20, 10, 9);
    EXPECT_EQ(scr.at(10, 100), 9);
    EXPECT_EQ(scr.at(29, 110), 9); // bottom rule, width long
    EXPECT_EQ(scr.at(30, 110), 1); // right rule, height long, ends above the corner
    EXPECT_EQ(scr.at(30, 109), 9);
    EXPECT_EQ(scr.at(31, 100), 1);
}

TEST(Drawing, OverlayClipsAtColumn687) {
    MemScreen scr;
    std::vector<u8> img(20 * 3, 9);
    img[1] = 0; // transparent
    // Twenty columns from 680 would reach 699, but nothing is drawn from 688 on. A 0 in the image
    // leaves the display's 1 in place.
    fb_overlay_image(680, 5, 20, 3, img.data(), false);
    EXPECT_EQ(scr.at(680, 5), 9);
    EXPECT_EQ(scr.at(681, 5), 1);
    EXPECT_EQ(scr.at(687, 7), 9);
    EXPECT_EQ(scr.at(688, 7), 1);
    // The first three image columns fall off the left edge, so column 0 shows img[3]. Written
    // unclipped, they would land at the end of the row above.
    fb_overlay_image(-3, 20, 20, 1, img.data(), false);
    EXPECT_EQ(scr.at(0, 20), 9);
}

TEST(Drawing, DoubledLogoCovers50By500) {
    MemScreen scr;
    // Doubling turns the 25 by 250 image into 50 by 500, filling columns 50 to 99 and rows 30 to
    // 529.
    fb_overlay_image(50, 30, 25, 250, kLogo, true);
    int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x)
            if (scr.at(x, y) >= 16) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    EXPECT_EQ(x0, 50);
    EXPECT_EQ(x1, 99);
    EXPECT_EQ(y0, 30);
    EXPECT_EQ(y1, 529);
    for (int r = 0; r < 250; ++r)
        for (int c = 0; c < 25; ++c) {
            // The logo is stored row by row, 25 bytes each. Source pixel (r, c) becomes a 2 by 2
            // block, and its lower right pixel is compared, which would be missing if only the
            // first pixel of each block were written.
            u8 p = kLogo[r * 25 + c];
            // The search above counts values from 16 up as logo pixels, which is valid only if the
            // logo holds nothing between 1 and 15.
            ASSERT_TRUE(p == 0 || p >= 16);
            if (p)
                ASSERT_EQ(scr.at(50 + 2 * c + 1, 30 + 2 * r + 1), p);
        }
}

} // namespace
