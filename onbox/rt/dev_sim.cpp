// Device layer of the simulation: the box's devices are plain files under a root folder
// ($ZT_SIM_ROOT; the real root when unset, as inside the simulated box's tree).
//
// MTD partitions /dev/mtd/N behave as NOR flash: an erase sets its blocks to 0xFF, a
// write stores old AND new. Their geometry comes from /dev/mtd/layout, lines
//   N SIZE ERASESIZE [BASE]
// (decimal or 0x...; BASE is the partition's offset in the whole flash). Partitions whose
// BASE ranges overlap mirror each other's erases and writes, as /dev/mtd/3 covers
// /dev/mtd/0 and /dev/mtd/1 on the box. Without a line the size is the file's size and
// the erase size 128 KiB. Bytes a partition file lacks read as erased (0xFF).
//
// Faults come from /dev/mtd/faults, lines
//   erase-fail N OFFSET    every erase of the block holding OFFSET fails (EIO)
//   flip-once N OFFSET BIT the next read of that byte returns BIT flipped (line consumed)
//   stuck0 N OFFSET BIT    that bit always reads 0, whatever was erased or written
//   getinfo-fail N         MEMGETINFO fails
//   read-only N            opening partition N for writing fails (EACCES), as a partition
//                          the kernel does not let anyone write
//   slow N MS              every read, write and erase on partition N first waits MS
//                          milliseconds, as a slow flash chip (for tests that act mid-run)
// The front processor /dev/dbox/fp0 is a plain file; each request is appended to
// /dev/dbox/fp0.requests as "REQUEST ARG\n"; while /dev/dbox/fp0.refuse exists every
// request fails. Signals to every process and reboot(2) are appended to
// /dev/reboot.requests as "kill -1 SIG" and "reboot RESTART|HALT|POWER_OFF".
// A loop device (/dev/loop/N) is a plain file that must exist: binding writes the absolute
// path of the bound file into it, followed by a line feed; unbinding empties it. A simulated
// box reads it to mount what the device holds.
#include "dev.h"

#include "out.h"
#include "str.h"
#include "sys.h"

namespace zrt {

namespace {

constexpr u32 kNoBase = 0xffffffffu;
constexpr u32 kDefaultErase = 0x20000;
constexpr int kMaxHandles = 64;
constexpr int kMaxParts = 16;

enum Kind : u8 { kPlain = 0, kMtd = 1, kFp = 2 };

struct Handle {
    Kind kind;
    u8 part;
    u32 pos;
};
Handle g_handles[kMaxHandles];

struct Part {
    bool known;
    u32 size;
    u32 erasesize;
    u32 base;
};

const char* root() {
    const char* r = getenv("ZT_SIM_ROOT");
    return r && *r ? r : "";
}

bool host_path(const char* box_path, char* buf, u32 cap) {
    return str_copy(buf, cap, root()) && str_cat(buf, cap, box_path);
}

// Number of /dev/mtd/N, or -1.
int mtd_number(const char* p) {
    if (!str_starts_with(p, "/dev/mtd/"))
        return -1;
    p += 9;
    u64 v;
    const char* s = p;
    if (*s < '0' || *s > '9' || !parse_u64(&s, &v) || *s || v >= kMaxParts)
        return -1;
    return static_cast<int>(v);
}

int read_file(const char* box_path, char* buf, u32 cap) {
    char hp[512];
    if (!host_path(box_path, hp, sizeof hp))
        return -kENoEnt;
    int fd = sys_open(hp, kORdOnly, 0);
    if (fd < 0)
        return fd;
    int n = read_full(fd, buf, cap - 1);
    sys_close(fd);
    if (n < 0)
        return n;
    buf[n] = 0;
    return n;
}

bool file_exists(const char* box_path) {
    char hp[512];
    FileStat st;
    return host_path(box_path, hp, sizeof hp) && sys_stat(hp, &st) == 0;
}

// Next line of text; false at the end. Leaves *line at its first character and cuts it.
bool next_line(char** at, char** line) {
    char* p = *at;
    if (!*p)
        return false;
    *line = p;
    while (*p && *p != '\n')
        ++p;
    if (*p)
        *p++ = 0;
    *at = p;
    return true;
}

bool word(const char** s, const char* w) {
    skip_blanks(s);
    if (!str_starts_with(*s, w))
        return false;
    u32 n = str_len(w);
    char c = (*s)[n];
    if (c != ' ' && c != '\t' && c != 0)
        return false;
    *s += n;
    return true;
}

bool number(const char** s, u64* v) {
    skip_blanks(s);
    return parse_u64(s, v);
}

Part part_of(int n) {
    Part p{false, 0, kDefaultErase, kNoBase};
    char text[2048];
    if (read_file("/dev/mtd/layout", text, sizeof text) > 0) {
        char* at = text;
        char* line;
        while (next_line(&at, &line)) {
            const char* s = line;
            u64 num, size, es, base;
            if (!number(&s, &num) || num != static_cast<u64>(n))
                continue;
            if (!number(&s, &size) || !number(&s, &es))
                continue;
            p.known = true;
            p.size = static_cast<u32>(size);
            p.erasesize = static_cast<u32>(es);
            if (number(&s, &base))
                p.base = static_cast<u32>(base);
            return p;
        }
    }
    char box[24] = "/dev/mtd/";
    char num[8];
    fmt_u64(num, static_cast<u64>(n));
    str_cat(box, sizeof box, num);
    char hp[512];
    FileStat st;
    if (host_path(box, hp, sizeof hp) && sys_stat(hp, &st) == 0)
        p.size = static_cast<u32>(st.size);
    return p;
}

// Faults ------------------------------------------------------------------------------

enum FaultKind { kEraseFail, kFlipOnce, kStuck0, kGetinfoFail, kReadOnly, kSlow };

struct Fault {
    FaultKind kind;
    u32 part;
    u32 offset;
    u32 bit;
};

char g_fault_text[4096];
char g_fault_kept[4096];

// Calls fn for each fault of partition n; fn returns true to consume a flip-once line.
template <typename Fn> void each_fault(int n, Fn fn) {
    char* text = g_fault_text;
    char* kept = g_fault_kept;
    int len = read_file("/dev/mtd/faults", text, sizeof g_fault_text);
    if (len <= 0)
        return;
    kept[0] = 0;
    bool consumed = false;
    char* at = text;
    char* line;
    while (next_line(&at, &line)) {
        const char* s = line;
        Fault f{kEraseFail, 0, 0, 0};
        u64 a = 0, b = 0, c = 0;
        bool ok = false;
        if (word(&s, "erase-fail")) {
            ok = number(&s, &a) && number(&s, &b);
            f.kind = kEraseFail;
        } else if (word(&s, "flip-once")) {
            ok = number(&s, &a) && number(&s, &b) && number(&s, &c);
            f.kind = kFlipOnce;
        } else if (word(&s, "stuck0")) {
            ok = number(&s, &a) && number(&s, &b) && number(&s, &c);
            f.kind = kStuck0;
        } else if (word(&s, "getinfo-fail")) {
            ok = number(&s, &a);
            f.kind = kGetinfoFail;
        } else if (word(&s, "read-only")) {
            ok = number(&s, &a);
            f.kind = kReadOnly;
        } else if (word(&s, "slow")) {
            ok = number(&s, &a) && number(&s, &b);
            f.kind = kSlow;
        }
        f.part = static_cast<u32>(a);
        f.offset = static_cast<u32>(b);
        f.bit = static_cast<u32>(c & 7);
        bool drop = false;
        if (ok && f.part == static_cast<u32>(n))
            drop = fn(f) && f.kind == kFlipOnce;
        if (drop) {
            consumed = true;
            continue;
        }
        str_cat(kept, sizeof g_fault_kept, line);
        str_cat(kept, sizeof g_fault_kept, "\n");
    }
    if (consumed) {
        char hp[512];
        if (host_path("/dev/mtd/faults", hp, sizeof hp)) {
            int fd = sys_open(hp, kOWrOnly | kOTrunc, 0644);
            if (fd >= 0) {
                write_all(fd, kept, str_len(kept));
                sys_close(fd);
            }
        }
    }
}

// True when partition n has a fault line of that kind.
bool has_fault(int n, FaultKind kind) {
    bool found = false;
    each_fault(n, [&](const Fault& f) {
        found = found || f.kind == kind;
        return false;
    });
    return found;
}

// Waits as long as a "slow" line of partition n says (its offset field holds the time).
void slow_down(int n) {
    u32 ms = 0;
    each_fault(n, [&](const Fault& f) {
        if (f.kind == kSlow)
            ms = f.offset;
        return false;
    });
    if (ms)
        sleep_ms(ms);
}

// Partition file access ------------------------------------------------------------------

// Reads [off, off + n) of an open partition file, erased bytes past its end.
int file_pread(int fd, u32 off, u8* buf, u32 n) {
    int r = sys_llseek(fd, off, kSeekSet, nullptr);
    if (r < 0)
        return r;
    int got = read_full(fd, buf, n);
    if (got < 0)
        return got;
    for (u32 i = static_cast<u32>(got); i < n; ++i)
        buf[i] = 0xff;
    return static_cast<int>(n);
}

int file_pwrite(int fd, u32 off, const u8* buf, u32 n) {
    int r = sys_llseek(fd, off, kSeekSet, nullptr);
    if (r < 0)
        return r;
    r = write_all(fd, buf, n);
    if (r >= 0 && static_cast<u32>(r) != n)
        return -kENoSpc;
    return r;
}

void part_box_path(int n, char* buf, u32 cap) {
    char num[8];
    fmt_u64(num, static_cast<u64>(n));
    str_copy(buf, cap, "/dev/mtd/");
    str_cat(buf, cap, num);
}

// Stores bytes at [off, off + n) of partition n into the files of every other partition
// that covers the same flash addresses.
void mirror(int n, const Part& p, u32 off, const u8* data, u32 len) {
    if (p.base == kNoBase)
        return;
    u64 a0 = static_cast<u64>(p.base) + off;
    u64 a1 = a0 + len;
    for (int q = 0; q < kMaxParts; ++q) {
        if (q == n)
            continue;
        char box[24];
        part_box_path(q, box, sizeof box);
        if (!file_exists(box))
            continue;
        Part pq = part_of(q);
        if (pq.base == kNoBase)
            continue;
        u64 b0 = pq.base;
        u64 b1 = b0 + pq.size;
        u64 lo = a0 > b0 ? a0 : b0;
        u64 hi = a1 < b1 ? a1 : b1;
        if (lo >= hi)
            continue;
        char hp[512];
        if (!host_path(box, hp, sizeof hp))
            continue;
        int fd = sys_open(hp, kOWrOnly, 0);
        if (fd < 0)
            continue;
        file_pwrite(fd, static_cast<u32>(lo - b0), data + (lo - a0), static_cast<u32>(hi - lo));
        sys_close(fd);
    }
}

Handle* handle(int h) {
    return h >= 0 && h < kMaxHandles ? &g_handles[h] : nullptr;
}

} // namespace

bool dev_simulated() {
    return true;
}

const char* dev_path(const char* box_path, char* buf, u32 cap) {
    return host_path(box_path, buf, cap) ? buf : nullptr;
}

int dev_open(const char* box_path, int flags, int mode) {
    char hp[512];
    if (!host_path(box_path, hp, sizeof hp))
        return -kENoEnt;
    int n = mtd_number(box_path);
    bool fp = str_eq(box_path, "/dev/dbox/fp0");
    if (n >= 0 || fp)
        flags &= ~(kOCreat | kOTrunc | kOAppend); // devices are not made by opening them
    if (n >= 0 && (flags & 3) != kORdOnly && has_fault(n, kReadOnly))
        return -kEAcces;
    int fd = sys_open(hp, flags, mode);
    if (fd < 0)
        return fd;
    Handle* hd = handle(fd);
    if (!hd) {
        sys_close(fd);
        return -kEMFile;
    }
    hd->kind = n >= 0 ? kMtd : fp ? kFp : kPlain;
    hd->part = static_cast<u8>(n >= 0 ? n : 0);
    hd->pos = 0;
    return fd;
}

int dev_close(int h) {
    if (Handle* hd = handle(h))
        hd->kind = kPlain;
    return sys_close(h);
}

int dev_read(int h, void* buf, u32 n) {
    Handle* hd = handle(h);
    if (!hd || hd->kind != kMtd)
        return sys_read(h, buf, n);
    slow_down(hd->part);
    Part p = part_of(hd->part);
    if (hd->pos >= p.size)
        return 0;
    if (n > p.size - hd->pos)
        n = p.size - hd->pos;
    u8* out = static_cast<u8*>(buf);
    int r = file_pread(h, hd->pos, out, n);
    if (r < 0)
        return r;
    u32 start = hd->pos;
    each_fault(hd->part, [&](const Fault& f) {
        if (f.offset < start || f.offset - start >= n)
            return false;
        if (f.kind == kStuck0)
            out[f.offset - start] &= static_cast<u8>(~(1u << f.bit));
        else if (f.kind == kFlipOnce) {
            out[f.offset - start] ^= static_cast<u8>(1u << f.bit);
            return true;
        }
        return false;
    });
    hd->pos += n;
    return static_cast<int>(n);
}

int dev_write(int h, const void* buf, u32 n) {
    Handle* hd = handle(h);
    if (!hd || hd->kind != kMtd)
        return sys_write(h, buf, n);
    slow_down(hd->part);
    Part p = part_of(hd->part);
    if (hd->pos >= p.size)
        return n ? -kENoSpc : 0;
    if (n > p.size - hd->pos)
        n = p.size - hd->pos;
    const u8* in = static_cast<const u8*>(buf);
    u8 piece[4096];
    for (u32 done = 0; done < n;) {
        u32 k = n - done < sizeof piece ? n - done : static_cast<u32>(sizeof piece);
        u32 off = hd->pos + done;
        int r = file_pread(h, off, piece, k);
        if (r < 0)
            return done ? static_cast<int>(done) : r;
        for (u32 i = 0; i < k; ++i)
            piece[i] &= in[done + i]; // NOR flash only clears bits
        r = file_pwrite(h, off, piece, k);
        if (r < 0)
            return done ? static_cast<int>(done) : r;
        mirror(hd->part, p, off, piece, k);
        done += k;
    }
    hd->pos += n;
    return static_cast<int>(n);
}

int dev_seek(int h, s64 off, int whence, s64* pos) {
    Handle* hd = handle(h);
    if (!hd || hd->kind != kMtd)
        return sys_llseek(h, off, whence, pos);
    Part p = part_of(hd->part);
    s64 base = whence == kSeekSet ? 0 : whence == kSeekCur ? hd->pos : p.size;
    s64 np = base + off;
    if (np < 0 || np > p.size)
        return -kEInval;
    hd->pos = static_cast<u32>(np);
    if (pos)
        *pos = np;
    return 0;
}

int mtd_getinfo(int h, MtdInfo* info) {
    Handle* hd = handle(h);
    if (!hd || hd->kind != kMtd)
        return -kENoTty;
    if (has_fault(hd->part, kGetinfoFail))
        return -kEInval;
    Part p = part_of(hd->part);
    info->size = p.size;
    info->erasesize = p.erasesize;
    return 0;
}

int mtd_erase(int h, u32 start, u32 len) {
    Handle* hd = handle(h);
    if (!hd || hd->kind != kMtd)
        return -kENoTty;
    slow_down(hd->part);
    Part p = part_of(hd->part);
    if (p.erasesize == 0 || start % p.erasesize || len % p.erasesize || start > p.size ||
        len > p.size - start)
        return -kEInval;
    bool fail = false;
    each_fault(hd->part, [&](const Fault& f) {
        if (f.kind == kEraseFail && f.offset >= start && f.offset - start < len)
            fail = true;
        return false;
    });
    if (fail)
        return -kEIo;
    u8 piece[4096];
    mem_set(piece, 0xff, sizeof piece);
    for (u32 done = 0; done < len;) {
        u32 k = len - done < sizeof piece ? len - done : static_cast<u32>(sizeof piece);
        int r = file_pwrite(h, start + done, piece, k);
        if (r < 0)
            return r;
        mirror(hd->part, p, start + done, piece, k);
        done += k;
    }
    return 0;
}

int fp_request(int h, u32 request, ulong arg) {
    Handle* hd = handle(h);
    if (!hd || hd->kind != kFp)
        return -kENoTty;
    if (file_exists("/dev/dbox/fp0.refuse"))
        return -kEIo;
    char hp[512];
    if (!host_path("/dev/dbox/fp0.requests", hp, sizeof hp))
        return -kEIo;
    int fd = sys_open(hp, kOWrOnly | kOCreat | kOAppend, 0644);
    if (fd < 0)
        return fd;
    char line[48];
    u32 n = fmt_u64(line, request);
    line[n++] = ' ';
    n += fmt_u64(line + n, arg);
    line[n++] = '\n';
    write_all(fd, line, n);
    sys_close(fd);
    return 0;
}

namespace {
int record(const char* box_path, const char* a, const char* b) {
    char hp[512];
    if (!host_path(box_path, hp, sizeof hp))
        return -kEIo;
    int fd = sys_open(hp, kOWrOnly | kOCreat | kOAppend, 0644);
    if (fd < 0)
        return fd;
    char line[96];
    str_copy(line, sizeof line, a);
    str_cat(line, sizeof line, b);
    str_cat(line, sizeof line, "\n");
    write_all(fd, line, str_len(line));
    sys_close(fd);
    return 0;
}
} // namespace

int dev_kill_all(int sig) {
    char num[8];
    fmt_u64(num, static_cast<u64>(sig));
    return record("/dev/reboot.requests", "kill -1 ", num);
}

int dev_reboot(u32 cmd) {
    const char* name = cmd == kRebootRestart    ? "RESTART"
                       : cmd == kRebootHalt     ? "HALT"
                       : cmd == kRebootPowerOff ? "POWER_OFF"
                                                : "OTHER";
    return record("/dev/reboot.requests", "reboot ", name);
}

int dev_run(const char* box_path) {
    // "/bin/sh -c 'host path'", the path single-quoted ('\'' for a quote).
    char hp[512];
    if (!host_path(box_path, hp, sizeof hp))
        return -kENoEnt;
    char line[1100];
    u32 n = 0;
    line[n++] = '\'';
    for (const char* s = hp; *s && n < sizeof line - 6; ++s) {
        if (*s == '\'') {
            line[n++] = '\'';
            line[n++] = '\\';
            line[n++] = '\'';
            line[n++] = '\'';
        } else {
            line[n++] = *s;
        }
    }
    line[n++] = '\'';
    line[n] = 0;
    return run_shell(line);
}

namespace {
// The file name as an absolute path: the current folder in front of a relative one.
bool absolute_path(const char* name, char* buf, u32 cap) {
    if (name[0] == '/')
        return str_copy(buf, cap, name);
    if (sys_getcwd(buf, cap) <= 0)
        return false;
    if (!str_eq(buf, "/") && !str_cat(buf, cap, "/"))
        return false;
    return str_cat(buf, cap, name);
}
} // namespace

int loop_bind(const char* loop, const char* file, const char** which) {
    *which = file;
    int f = open_read_write(file);
    if (f < 0)
        return f;
    sys_close(f);
    char path[512];
    if (!absolute_path(file, path, sizeof path) || !str_cat(path, sizeof path, "\n"))
        return -kENameTooLong;
    *which = loop;
    char hp[512];
    if (!host_path(loop, hp, sizeof hp))
        return -kENoEnt;
    int l = sys_open(hp, kORdWr, 0);
    if (l < 0)
        return l;
    char bound;
    if (sys_read(l, &bound, 1) > 0) {
        sys_close(l);
        return -kEBusy;
    }
    const int r = write_all(l, path, str_len(path));
    sys_close(l);
    return r < 0 ? r : 0;
}

int loop_unbind(const char* loop) {
    char hp[512];
    if (!host_path(loop, hp, sizeof hp))
        return -kENoEnt;
    int l = sys_open(hp, kORdOnly, 0);
    if (l < 0)
        return l;
    char bound;
    const int n = sys_read(l, &bound, 1);
    sys_close(l);
    if (n <= 0)
        return -kENxio;
    l = sys_open(hp, kOWrOnly | kOTrunc, 0);
    if (l < 0)
        return l;
    sys_close(l);
    return 0;
}

} // namespace zrt
