// Simulation backend: the selector's paths live under a sandbox root ($ZT_SIM_ROOT, the
// same root as the other on-box programs' simulation; unset or "/": the real root), devices are
// simulated and everything they are asked is logged under {root}/sim:
//   fb.conf    frame buffer driver: "xres yres bpp line_length smem_len max_xres" (one
//              line, all optional); the display memory is the file {root}/dev/fb/0, its
//              colour map goes to {root}/dev/fb/0.cmap when loaded
//   keys       remote control script, one chunk per read: hex codes ("5C0F", "5C0F 5C30"),
//              "-" for nothing, "idle N" for N empty reads, "snap NAME" to keep a copy of
//              the display in {root}/snap/NAME.{fb,cmap,info}; no file: no remote control
//   shell      "STATUS COMMAND" lines: results of shell lines, used in order; the last
//              result for a command repeats; unlisted lines end with 0
//   statfs     "PATH BLOCK_SIZE BLOCKS" lines
//   uname      the kernel release that "uname -r" prints
//   dev.log, shell.log   every device request and shell line, with the virtual time
// Other devices (saa0, avs0, video0, /dev/video) open when their file exists under the
// root; writes to /dev/video are appended to {root}/sim/video.out. Sleeping advances a
// virtual clock and returns at once.
#include "../rt/str.h"
#include "fb.h"
#include "plat.h"
#include "sel_text.h"
#include "sys_extra.h"

namespace zsel {

namespace {

// Tags each descriptor with the kind of device it stands for; plat_read, plat_write, plat_ioctl,
// plat_mmap and plat_close choose their behaviour from that tag, and plain files go on to the sx_
// calls. The root, display settings and key script are loaded once by init(), which plat_open,
// plat_exists, plat_statfs_kib and plat_shell call. Rename and unlink do not, so one of those must
// run first, or paths get no sandbox prefix. A shell line first has its effect on the sandbox,
// then the status table may replace its result.
enum Kind { kNone, kFile, kFb, kRc, kRecorder };

// Indexed by the real descriptor number. The path is the one the selector asked for, without the
// root, because the logs and pointer_arg compare and print that form.
struct SimFd {
    Kind kind;
    char path[48];
};

// Descriptors from 64 up get no tag: reads and writes treat them as plain files, and plat_ioctl
// refuses them.
constexpr int kMaxFd = 64;
SimFd g_fds[kMaxFd];
// Starts at 0 and moves forward in plat_sleep_ms alone, so log times depend on the sleeps
// requested and not on how fast the host runs.
u64 g_clock_ms;
char g_root[256];
bool g_init;

// fb driver state
FbVar g_var;
// Bytes per display row, bytes of display memory and the widest mode accepted. Setting a mode does
// not change the first two.
u32 g_line_length, g_smem_len, g_max_xres;

// remote control script
u8* g_keys;
// The position is the offset of the next unread script line; g_idle_left counts the empty reads
// still owed by an "idle" line.
int g_keys_len, g_keys_pos, g_idle_left;

void init();

// Joins without adding a separator, so the path must begin with a slash: root "/box" and
// "/dev/fb/0" give "/box/dev/fb/0". An empty root leaves the path as it is.
void map_path(const char* path, char* out, int cap) {
    Out o(out, cap);
    o.put(g_root).put(path);
}

void put_num(Out& o, u64 v) {
    char d[24];
    zrt::fmt_u64(d, v);
    o.put(d);
}

void put_hex(Out& o, u32 v) {
    char d[24];
    zrt::fmt_hex(d, v);
    o.put("0x").put(d);
}

// Opens and closes the file for each record, so what was logged is in the file even if the program
// stops later. When the file cannot be opened, for example because its directory is missing, the
// record is dropped silently.
void append_file(const char* rel, const void* data, int n) {
    char p[320];
    map_path(rel, p, sizeof p);
    int fd = sx_open(p, kWrOnly | kCreat | kAppend, 0644);
    if (fd < 0)
        return;
    sx_write(fd, data, n);
    sx_close(fd);
}

void log_line(const char* rel, const char* text) {
    char line[600];
    Out o(line, sizeof line);
    o.put("t=");
    put_num(o, g_clock_ms);
    o.put(' ').put(text).put('\n');
    append_file(rel, line, o.len);
}

// Reads a whole small file from the root; returns its length or -1. Caller frees.
int slurp(const char* rel, u8** data) {
    char p[320];
    map_path(rel, p, sizeof p);
    int fd = sx_open(p, kRdOnly, 0);
    if (fd < 0)
        return -1;
    int size = sx_file_size(fd);
    if (size < 0)
        size = 0;
    // The extra byte holds a terminating 0, which lets the parsers run to the end without a
    // length. An empty file therefore still returns a buffer that must be freed, with the returned
    // length plus 1.
    u8* buf = static_cast<u8*>(plat_alloc(static_cast<u32>(size) + 1));
    int got = buf ? sx_read(fd, buf, size) : -1;
    sx_close(fd);
    if (got < 0)
        return -1;
    buf[got] = 0;
    *data = buf;
    return got;
}

// Copies the sandbox file from_rel to the sandbox file to_rel; the size copied, or -1 when
// from_rel cannot be read.
int copy_file(const char* from_rel, const char* to_rel) {
    char to[320];
    map_path(to_rel, to, sizeof to);
    u8* data;
    int n = slurp(from_rel, &data);
    // The target is created or emptied even when the source could not be read, as a shell
    // redirection would do. The source is already in memory by now.
    int fd = sx_open(to, kWrOnly | kCreat | kTrunc, 0644);
    if (fd >= 0 && n > 0)
        sx_write(fd, data, n);
    if (fd >= 0)
        sx_close(fd);
    // A negative n means slurp left data unset, so it must not be freed; n of 0 still owns one
    // byte.
    if (n >= 0)
        plat_free(data, static_cast<u32>(n) + 1);
    return n;
}

bool is_space(u8 c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Advances p past blanks and digits and stops at anything else. A newline is not a blank here, so
// a field missing at the end of a line reads as 0 and the next line is not touched: "640 480"
// yields 640, 480, then 0.
u64 parse_num(const u8*& p) {
    while (is_space(*p))
        ++p;
    u64 v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + (*p++ - '0');
    return v;
}

void init() {
    if (g_init)
        return;
    g_init = true;
    const char* r = sx_getenv("ZT_SIM_ROOT");
    // A root of "/" becomes the empty string, so joined paths do not start with two slashes.
    scopy(g_root, sizeof g_root, r && !seq(r, "/") ? r : "");
    // driver defaults: a 16-bit mode before we set ours, rows wider than the visible width
    g_var = FbVar();
    g_var.xres = g_var.xres_virtual = 640;
    g_var.yres = g_var.yres_virtual = 480;
    g_var.bits_per_pixel = 16;
    g_line_length = 736;
    g_smem_len = 736 * 576;
    g_max_xres = 4096;
    u8* conf;
    int n = slurp("/sim/fb.conf", &conf);
    if (n > 0) {
        const u8* p = conf;
        u64 v[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 6; ++i)
            v[i] = parse_num(p);
        // The width decides for the first three fields together: a line that gives it must give
        // height and depth too, since they are taken with it even when they read as 0. The last
        // three fields are tested one by one.
        if (v[0]) {
            g_var.xres = g_var.xres_virtual = static_cast<u32>(v[0]);
            g_var.yres = g_var.yres_virtual = static_cast<u32>(v[1]);
            g_var.bits_per_pixel = static_cast<u32>(v[2]);
        }
        if (v[3])
            g_line_length = static_cast<u32>(v[3]);
        if (v[4])
            g_smem_len = static_cast<u32>(v[4]);
        if (v[5])
            g_max_xres = static_cast<u32>(v[5]);
        plat_free(conf, static_cast<u32>(n) + 1);
    }
    // With no script the pointer stays null, and plat_open then reports the remote control as
    // absent. An empty script still gives a buffer, so the device opens but has no keys waiting.
    g_keys = nullptr;
    g_keys_len = slurp("/sim/keys", &g_keys);
}

// Passes a negative error through unchanged, so callers can wrap an open call directly without
// testing it first.
int new_fd(int fd, Kind kind, const char* path) {
    if (fd < 0 || fd >= kMaxFd)
        return fd;
    g_fds[fd].kind = kind;
    scopy(g_fds[fd].path, sizeof g_fds[fd].path, path);
    return fd;
}

// with_req is separate from req because 0 is a valid request number. An empty rest adds no
// trailing blank; a write of 4096 bytes gives "write /dev/video 4096".
void dev_log(const char* what, const char* path, u32 req, bool with_req, const char* rest) {
    char line[256];
    Out o(line, sizeof line);
    o.put(what).put(' ').put(path);
    if (with_req) {
        o.put(' ');
        put_hex(o, req);
    }
    if (rest[0])
        o.put(' ').put(rest);
    log_line("/sim/dev.log", line);
}

void snapshot(const char* name) {
    const ScreenState& s = g_screen;
    // The selector's own screen state is read here, so a snapshot shows what is in its mapping at
    // this point of the key script. Before the display is mapped nothing is written.
    if (!s.fb_mem)
        return;
    char rel[128];
    char p[320];
    map_path("/snap", p, sizeof p);
    // The result is ignored because the directory usually exists from an earlier snapshot.
    sx_mkdir(p, 0755);
    {
        Out o(rel, sizeof rel);
        o.put("/snap/").put(name).put(".fb");
        map_path(rel, p, sizeof p);
        int fd = sx_open(p, kWrOnly | kCreat | kTrunc, 0644);
        if (fd >= 0) {
            // Saves full rows, including bytes to the right of the visible width: 576 rows of 736
            // bytes are 423936 bytes. The row length in the .info file is needed to find the start
            // of each row.
            sx_write(fd, s.fb_mem, static_cast<int>(s.fb_line_length * s.screen_mode.yres));
            sx_close(fd);
        }
    }
    {
        Out o(rel, sizeof rel);
        o.put("/snap/").put(name).put(".cmap");
        copy_file("/dev/fb/0.cmap", rel);
    }
    {
        Out o(rel, sizeof rel);
        o.put("/snap/").put(name).put(".info");
        char text[64];
        Out t(text, sizeof text);
        put_num(t, s.screen_mode.xres);
        t.put(' ');
        put_num(t, s.screen_mode.yres);
        t.put(' ');
        put_num(t, s.fb_line_length);
        t.put('\n');
        map_path(rel, p, sizeof p);
        int fd = sx_open(p, kWrOnly | kCreat | kTrunc, 0644);
        if (fd >= 0) {
            sx_write(fd, text, t.len);
            sx_close(fd);
        }
    }
}

int hex_digit(u8 c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One read of the remote control: the next chunk of the script.
int rc_read(u8* buf, int cap) {
    // Pays off the reads owed by an earlier "idle N" before looking at the script again.
    if (g_idle_left > 0) {
        --g_idle_left;
        return -11; // EAGAIN: nothing waiting
    }
    // Comments, snapshots and "idle 0" do not use up a read; the loop goes on to the next line
    // until one gives keys or an empty read.
    while (g_keys && g_keys_pos < g_keys_len) {
        const u8* line = g_keys + g_keys_pos;
        int n = 0;
        while (g_keys_pos + n < g_keys_len && line[n] != '\n')
            ++n;
        // Steps over the newline as well. After a last line without one the position ends up one
        // past the length, which the loop test still treats as the end.
        g_keys_pos += n + 1;
        char text[128];
        int m = n < 127 ? n : 127;
        for (int i = 0; i < m; ++i)
            text[i] = static_cast<char>(line[i]);
        text[m] = 0;
        if (text[0] == '#')
            continue;
        if (sstarts(text, "snap ")) {
            snapshot(text + 5);
            continue;
        }
        if (sstarts(text, "idle ")) {
            const u8* p = reinterpret_cast<const u8*>(text + 5);
            int k = static_cast<int>(parse_num(p));
            if (k <= 0)
                continue;
            // The current read is the first of the N: "idle 3" returns empty now and leaves 2, so
            // the fourth read takes the next line.
            g_idle_left = k - 1;
            return -11;
        }
        int got = 0;
        int hi = -1;
        // Two hex digits make a byte and other characters are skipped, so "5C0F 5C30" gives the
        // four bytes 5C 0F 5C 30. A lone last digit is dropped, and so is whatever exceeds cap,
        // since the script position has already moved past this line.
        for (int i = 0; i < m && got < cap; ++i) {
            int d = hex_digit(static_cast<u8>(text[i]));
            if (d < 0)
                continue;
            if (hi < 0) {
                hi = d;
            } else {
                buf[got++] = static_cast<u8>(hi * 16 + d);
                hi = -1;
            }
        }
        // A line without a full byte, such as "-" or a blank line, counts as one empty read.
        return got ? got : -11;
    }
    // An exhausted script looks like a remote control nobody is pressing, not like an end of file.
    return -11;
}

// Result of a shell line from the table: first unused match, else the last match's.
int table_status(const char* line, bool* found) {
    static u8* table;
    // -2 means the table has not been loaded yet; -1 from slurp means there is none, so a missing
    // file is looked for just once.
    static int table_len = -2;
    static u8 used[512];
    if (table_len == -2) {
        table_len = slurp("/sim/shell", &table);
        for (int i = 0; i < 512; ++i)
            used[i] = 0;
    }
    *found = false;
    if (table_len <= 0)
        return 0;
    int pos = 0, index = 0, last = 0;
    bool matched = false;
    while (pos < table_len) {
        const u8* p = table + pos;
        int n = 0;
        while (pos + n < table_len && p[n] != '\n')
            ++n;
        char text[300];
        int m = n < 299 ? n : 299;
        for (int i = 0; i < m; ++i)
            text[i] = static_cast<char>(p[i]);
        text[m] = 0;
        pos += n + 1;
        // The status number comes first; after the blanks, the rest of the line must equal the
        // command exactly.
        const u8* q = reinterpret_cast<const u8*>(text);
        int status = static_cast<int>(parse_num(q));
        while (is_space(*q))
            ++q;
        if (seq(reinterpret_cast<const char*>(q), line)) {
            last = status;
            matched = true;
            // Each line answers once, in file order. With "1 CMD" and then "0 CMD", the first call
            // returns 1, the second 0, and later ones repeat 0 through last. Lines from index 512
            // on cannot be marked as used and serve only as that repeated result.
            if (index < 512 && !used[index]) {
                used[index] = 1;
                *found = true;
                return status;
            }
        }
        ++index;
    }
    *found = matched;
    return last;
}

struct Names {
    char list[200][64];
    int n;
};

void add_name(const char* name, void* ctx) {
    Names* names = static_cast<Names*>(ctx);
    if (seq(name, ".") || seq(name, "..") || names->n >= 200)
        return;
    scopy(names->list[names->n++], 64, name);
}

// Compares bytes as unsigned values, so capitals sort before small letters and bytes above 127
// come last.
int cmp(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<u8>(*a) - static_cast<u8>(*b);
}

// "[ -d D ] && ls -1 D > F"
int sim_listing(const char* line) {
    // Skips the five characters of "[ -d ". The directory runs to the next blank, and the output
    // file is the last word of the line, so neither may contain a blank.
    const char* d = line + 5;
    int dl = 0;
    while (d[dl] && d[dl] != ' ')
        ++dl;
    char dir[128];
    scopy(dir, dl + 1 < 128 ? dl + 1 : 128, d);
    const char* out = line + slen(line);
    while (out > line && out[-1] != ' ')
        --out;
    char p[320];
    map_path(dir, p, sizeof p);
    // Static because the table takes over 12 KB, which would be a lot of stack; the count must
    // therefore be reset on each call.
    static Names names;
    names.n = 0;
    // Returns before the output file is opened, so a missing directory leaves an older listing as
    // it was, just as the failed test in the shell line would.
    if (sx_list_dir(p, add_name, &names) < 0)
        return 1;
    // Insertion sort, because a directory is read in no fixed order while the listing has to come
    // out the same on every run.
    for (int i = 1; i < names.n; ++i) {
        for (int j = i; j > 0 && cmp(names.list[j - 1], names.list[j]) > 0; --j) {
            char t[64];
            scopy(t, 64, names.list[j]);
            scopy(names.list[j], 64, names.list[j - 1]);
            scopy(names.list[j - 1], 64, t);
        }
    }
    map_path(out, p, sizeof p);
    int fd = sx_open(p, kWrOnly | kCreat | kTrunc, 0644);
    if (fd < 0)
        return 1;
    for (int i = 0; i < names.n; ++i) {
        sx_write(fd, names.list[i], slen(names.list[i]));
        sx_write(fd, "\n", 1);
    }
    sx_close(fd);
    return 0;
}

// Called for each name in /tmp and stands in for the rc* pattern, so /tmp/rcf goes too.
void remove_rc(const char* name, void* ctx) {
    if (!sstarts(name, "rc"))
        return;
    char rel[128];
    Out o(rel, sizeof rel);
    o.put("/tmp/").put(name);
    char p[320];
    map_path(rel, p, sizeof p);
    sx_unlink(p);
    (void)ctx;
}

// Built-in effects of the shell lines whose output the selector reads back.
int sim_effect(const char* line, bool* handled) {
    // The lines are matched by their exact text. If the selector changes the wording of one, it
    // must change here too, or the line has no effect and ends with 0.
    char p[320];
    *handled = true;
    if (seq(line, "cat /proc/bus/dreambox > /tmp/db.tmp"))
        return copy_file("/proc/bus/dreambox", "/tmp/db.tmp") >= 0 ? 0 : 1;
    if (seq(line, "uname -r > /tmp/rcf")) {
        u8* data;
        int n = slurp("/sim/uname", &data);
        map_path("/tmp/rcf", p, sizeof p);
        int fd = sx_open(p, kWrOnly | kCreat | kTrunc, 0644);
        if (fd >= 0) {
            // A missing or empty release file falls back to a fixed release; 6 is its length with
            // the newline.
            if (n > 0)
                sx_write(fd, data, n);
            else
                sx_write(fd, "2.6.9\n", 6);
            sx_close(fd);
        }
        if (n >= 0)
            plat_free(data, static_cast<u32>(n) + 1);
        return 0;
    }
    if (sstarts(line, "[ -d ") && scontains(line, " ] && ls -1 "))
        return sim_listing(line);
    if (seq(line, "rm -f /tmp/rc*")) {
        map_path("/tmp", p, sizeof p);
        sx_list_dir(p, remove_rc, nullptr);
        return 0;
    }
    if (seq(line, "chmod 755 /tmp/ztp")) {
        map_path("/tmp/ztp", p, sizeof p);
        return sx_chmod(p, 0755) == 0 ? 0 : 1;
    }
    if (seq(line, "mkdir /mnt/nfs")) {
        map_path("/mnt/nfs", p, sizeof p);
        return sx_mkdir(p, 0755) == 0 ? 0 : 1;
    }
    *handled = false;
    return 0;
}

// Rewrites the file on each load, so it holds the latest colour map: one line per entry with red,
// green, blue and transparency. All four arrays must have len entries; at most 256 are written.
void write_cmap(const FbCmap* cm) {
    char p[320];
    map_path("/dev/fb/0.cmap", p, sizeof p);
    int fd = sx_open(p, kWrOnly | kCreat | kTrunc, 0644);
    if (fd < 0)
        return;
    for (u32 i = 0; i < cm->len && i < 256; ++i) {
        char line[40];
        Out o(line, sizeof line);
        put_num(o, cm->red[i]);
        o.put(' ');
        put_num(o, cm->green[i]);
        o.put(' ');
        put_num(o, cm->blue[i]);
        o.put(' ');
        put_num(o, cm->transp[i]);
        o.put('\n');
        sx_write(fd, line, o.len);
    }
    sx_close(fd);
}

int fb_ioctl(u32 req, unsigned long arg) {
    char rest[80];
    Out o(rest, sizeof rest);
    int r = 0;
    if (req == kFbGetVar) {
        *reinterpret_cast<FbVar*>(arg) = g_var;
    } else if (req == kFbPutVar) {
        // Logs the mode as requested, before the limit is applied. With a limit of 640, a request
        // for 720 is logged as 720 but kFbGetVar then returns 640, which is how the caller learns
        // the real width.
        const FbVar* v = reinterpret_cast<const FbVar*>(arg);
        put_num(o, v->xres);
        o.put('x');
        put_num(o, v->yres);
        o.put('x');
        put_num(o, v->bits_per_pixel);
        // the driver takes the mode, limited to the widths it can show
        g_var = *v;
        if (g_var.xres > g_max_xres)
            g_var.xres = g_var.xres_virtual = g_max_xres;
    } else if (req == kFbGetFix) {
        FbFix* f = reinterpret_cast<FbFix*>(arg);
        *f = FbFix();
        f->smem_len = g_smem_len;
        f->line_length = g_line_length;
    } else if (req == kFbPutCmap) {
        write_cmap(reinterpret_cast<const FbCmap*>(arg));
    } else {
        // -22 is EINVAL. The unknown request is still logged below.
        r = -22;
    }
    dev_log("ioctl", "/dev/fb/0", req, true, rest);
    return r;
}

// Requests whose argument is a pointer to an integer.
bool pointer_arg(const char* path, u32 req) {
    // For these the log shows the integer pointed to, since the address itself would differ
    // between runs. The path is part of the test because request numbers have a meaning per
    // device.
    return (seq(path, "/dev/dbox/saa0") && (req == 4 || req == 5)) ||
           (seq(path, "/dev/dbox/avs0") && (req == 0x1001 || req == 0x1009));
}

} // namespace

int plat_open(const char* path, int flags, int mode) {
    init();
    char p[320];
    map_path(path, p, sizeof p);
    if (seq(path, "/dev/dbox/rc0")) {
        if (!g_keys)
            return -2;
        // Opening the host's /dev/null gives a real descriptor number, unique while open and
        // closable like the others, with no device behind it.
        int fd = sx_open("/dev/null", kRdOnly, 0);
        dev_log("open", path, 0, false, "");
        return new_fd(fd, kRc, path);
    }
    if (seq(path, "/dev/fb/0")) {
        // Opened for reading and writing whatever flags were passed, because the shared mapping
        // needs both.
        int fd = sx_open(p, kRdWr, 0);
        if (fd >= 0)
            dev_log("open", path, 0, false, "");
        return new_fd(fd, kFb, path);
    }
    // Must come after the two tests above, since this prefix matches their paths as well.
    if (sstarts(path, "/dev/")) {
        if (sx_lexists(p) != 1)
            return -2;
        int fd = sx_open("/dev/null", kRdWr, 0);
        dev_log("open", path, 0, false, "");
        return new_fd(fd, kRecorder, path);
    }
    return new_fd(sx_open(p, flags, mode), kFile, path);
}

int plat_close(int fd) {
    if (fd >= 0 && fd < kMaxFd && g_fds[fd].kind != kFile && g_fds[fd].kind != kNone)
        dev_log("close", g_fds[fd].path, 0, false, "");
    // Clearing the tag keeps a later use of the closed number from being taken for a device.
    if (fd >= 0 && fd < kMaxFd)
        g_fds[fd].kind = kNone;
    return sx_close(fd);
}

int plat_read(int fd, void* buf, int n) {
    // Recorder devices have no branch here: their descriptor is /dev/null, so reading one gives
    // end of file.
    if (fd >= 0 && fd < kMaxFd && g_fds[fd].kind == kRc)
        return rc_read(static_cast<u8*>(buf), n);
    return sx_read(fd, buf, n);
}

int plat_write(int fd, const void* buf, int n) {
    if (fd >= 0 && fd < kMaxFd && g_fds[fd].kind == kRecorder) {
        char rest[32];
        Out o(rest, sizeof rest);
        put_num(o, static_cast<u64>(n));
        dev_log("write", g_fds[fd].path, 0, false, rest);
        if (seq(g_fds[fd].path, "/dev/video"))
            append_file("/sim/video.out", buf, n);
        // Reports the full length as written, so the caller sees no short writes from a simulated
        // device.
        return n;
    }
    return sx_write(fd, buf, n);
}

int plat_ioctl(int fd, u32 request, unsigned long arg) {
    // -9 is EBADF.
    if (fd < 0 || fd >= kMaxFd)
        return -9;
    SimFd& f = g_fds[fd];
    if (f.kind == kFb)
        return fb_ioctl(request, arg);
    if (f.kind == kRc || f.kind == kRecorder) {
        char rest[40];
        Out o(rest, sizeof rest);
        // The star in the log marks a value read through the pointer, as opposed to one passed
        // directly.
        if (pointer_arg(f.path, request)) {
            o.put('*');
            put_num(o, static_cast<u64>(*reinterpret_cast<int*>(arg)));
        } else {
            put_num(o, arg);
        }
        dev_log("ioctl", f.path, request, true, rest);
        return 0;
    }
    return sx_ioctl(fd, request, arg);
}

void* plat_mmap(int fd, u32 len, int* err) {
    if (fd >= 0 && fd < kMaxFd && g_fds[fd].kind == kFb) {
        // the display memory is the file; make it as long as the mapping
        int size = sx_file_size(fd);
        // Touching mapped pages beyond the end of a file kills the process with a bus error, so
        // the file is first filled with zeros up to len. A longer file is left alone.
        if (size >= 0 && static_cast<u32>(size) < len) {
            static u8 zeros[4096];
            u32 left = len - static_cast<u32>(size);
            char p[320];
            map_path("/dev/fb/0", p, sizeof p);
            // A second descriptor in append mode writes at the end wherever fd is positioned, and
            // leaves that position unchanged.
            int w = sx_open(p, kWrOnly | kAppend, 0);
            while (w >= 0 && left) {
                // An empty file and a length of 423936 take 103 blocks of 4096 and a last one of
                // 2048.
                int k = left < sizeof zeros ? static_cast<int>(left) : sizeof zeros;
                if (sx_write(w, zeros, k) != k)
                    break;
                left -= static_cast<u32>(k);
            }
            if (w >= 0)
                sx_close(w);
        }
        char rest[32];
        Out o(rest, sizeof rest);
        put_num(o, len);
        dev_log("mmap", "/dev/fb/0", 0, false, rest);
    }
    return sx_mmap(fd, len, err);
}

void plat_munmap(void* p, u32 len) {
    // Memory from plat_alloc is released by plat_free without passing here, so the log shows
    // display mappings and not ordinary buffers.
    dev_log("munmap", "/dev/fb/0", 0, false, "");
    sx_munmap(p, len);
}

int plat_file_size(int fd) {
    return sx_file_size(fd);
}

int plat_exists(const char* path) {
    init();
    char p[320];
    map_path(path, p, sizeof p);
    return sx_lexists(p);
}

int plat_rename(const char* from, const char* to) {
    char a[320], b[320];
    map_path(from, a, sizeof a);
    map_path(to, b, sizeof b);
    return sx_rename(a, b);
}

int plat_unlink(const char* path) {
    char p[320];
    map_path(path, p, sizeof p);
    return sx_unlink(p);
}

int plat_statfs_kib(const char* path, u64* kib) {
    init();
    u8* data;
    int n = slurp("/sim/statfs", &data);
    // Without a table the answer is -38, ENOSYS; with a table that does not list the path it is
    // -2, ENOENT. In both cases *kib is left unset.
    if (n < 0)
        return -38;
    int r = -2;
    const u8* p = data;
    while (*p) {
        const u8* name = p;
        while (*p && *p != ' ' && *p != '\n')
            ++p;
        int len = static_cast<int>(p - name);
        u64 bsize = parse_num(p);
        u64 blocks = parse_num(p);
        while (*p && *p != '\n')
            ++p;
        if (*p)
            ++p;
        // The name in the table has no terminator, so the length is compared too; otherwise "/mnt"
        // would match a line for "/mnt/hdd". A line "/hdd 4096 1000" gives 4000 KiB.
        if (len == slen(path) && sstarts(reinterpret_cast<const char*>(name), path)) {
            *kib = (bsize * blocks + 512) / 1024;
            r = 0;
            break;
        }
    }
    plat_free(data, static_cast<u32>(n) + 1);
    return r;
}

int plat_shell(const char* line) {
    init();
    bool handled = false, found = false;
    // The effect takes place even when the table then supplies the status, so a line can write its
    // output file and still be reported as failed.
    int status = sim_effect(line, &handled);
    int t = table_status(line, &found);
    if (found)
        status = t;
    char text[300];
    Out o(text, sizeof text);
    o.put("status=");
    put_num(o, static_cast<u64>(status));
    o.put(' ').put(line);
    log_line("/sim/shell.log", text);
    return status;
}

void plat_sleep_ms(int ms) {
    // Polling loops finish at once while the log keeps their timing: 100 sleeps of 10 ms add 1000
    // to the clock.
    g_clock_ms += static_cast<u64>(ms);
}

} // namespace zsel
