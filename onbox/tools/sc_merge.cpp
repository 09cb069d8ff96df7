/*
 * Passes on or drops lines of text by whether they begin with one of a set of keys. load_keys()
 * packs the keys, one per line of its input, into a table; filter_lines() then sends each byte
 * from a Source through a LineFilter into a Sink. Only the first bytes of a line are held, so
 * lines may be of any length. Source and Sink remember errors, which are checked once at the end.
 */
#include "sc_merge.h"

#include "out.h"
#include "str.h"
#include "sys.h"

namespace zsc {

using zrt::u8;

namespace {

// Reads a file in pieces.
struct Source {
    int fd;
    u32 at;
    u32 have;
    bool failed;
    char buf[4096];

    // The next byte, or -1 at the end (failed tells a read error from the end).
    int next() {
        if (at == have) {
            int r;
            while ((r = zrt::sys_read(fd, buf, sizeof buf)) == -zrt::kEIntr) {
            }
            if (r <= 0) {
                failed = r < 0;
                return -1;
            }
            at = 0;
            have = static_cast<u32>(r);
        }
        // Without the cast a byte 0xFF could turn into -1 and pass for the end.
        return static_cast<u8>(buf[at++]);
    }
};

// Buffered output whose every write is checked.
struct Sink {
    int fd;
    u32 used;
    bool ok;
    char buf[4096];

    void put(const char* p, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            if (used == sizeof buf)
                flush();
            buf[used++] = p[i];
        }
    }
    void flush() {
        // After a failed write ok stays false and later output is discarded, so put() can go on
        // without overrunning buf.
        if (used && ok)
            ok = zrt::write_whole(fd, buf, used) == 0;
        used = 0;
    }
};

bool begins_with_key(const Keys& k, const char* line, u32 n) {
    for (u32 i = 0; i < k.count; ++i)
        if (k.len[i] <= n && zrt::mem_diff(line, k.text + k.start[i], k.len[i]) == k.len[i])
            return true;
    return false;
}

// One line at a time: its first bytes are held until every key can be compared, then the
// line is passed on or dropped as it streams by.
struct LineFilter {
    const Keys& keys;
    bool keep_matching;
    Sink& out;
    // Large enough for keys.longest bytes, because load_keys() refuses a key above kMaxKeyLen.
    char head[kMaxKeyLen];
    u32 held;
    bool decided;
    bool keep;
    bool in_line;

    void decide() {
        keep = begins_with_key(keys, head, held) == keep_matching;
        decided = true;
        if (keep)
            out.put(head, held);
    }
    void end_line() {
        // A line no longer than the longest key is still undecided at its end.
        if (!decided)
            decide();
        if (keep)
            out.put("\n", 1);
        held = 0;
        decided = false;
        in_line = false;
    }
    void byte(char c) {
        in_line = true;
        if (c == '\n') {
            end_line();
            return;
        }
        if (!decided) {
            // With a longest key of 3, "abcd" holds "abc"; the "d" then triggers decide(), which
            // puts out the held bytes before it.
            if (held < keys.longest) {
                head[held++] = c;
                return;
            }
            decide();
        }
        if (keep)
            out.put(&c, 1);
    }
};

} // namespace

KeysStatus load_keys(int fd, Keys* k) {
    Source in{fd, 0, 0, false, {}};
    k->count = 0;
    k->longest = 0;
    u32 used = 0;
    u32 len = 0;
    bool pending = false; // a key has begun
    for (;;) {
        int c = in.next();
        if (c < 0 || c == '\n') {
            // A line feed ends a key even when it is empty; at the end of the file only a key
            // already begun counts.
            if (c == '\n' || pending) {
                if (k->count == kMaxKeys)
                    return kKeysTooLarge;
                // Keys lie end to end without separators: "ab" and "cde" get starts 0 and 2,
                // lengths 2 and 3.
                k->start[k->count] = used - len;
                k->len[k->count] = len;
                if (len > k->longest)
                    k->longest = len;
                ++k->count;
            }
            if (c < 0)
                break;
            len = 0;
            pending = false;
            continue;
        }
        if (used == kKeySpace || len == kMaxKeyLen)
            return kKeysTooLarge;
        k->text[used++] = static_cast<char>(c);
        ++len;
        pending = true;
    }
    // A read error outranks the keys gathered so far, since a partial set would sort lines
    // wrongly.
    if (in.failed)
        return kKeysUnread;
    return k->count ? kKeysOk : kKeysNone;
}

bool filter_lines(int in_fd, int out_fd, const Keys& keys, bool keep_matching) {
    Source in{in_fd, 0, 0, false, {}};
    Sink out{out_fd, 0, true, {}};
    LineFilter f{keys, keep_matching, out, {}, 0, false, false, false};
    for (int c; (c = in.next()) >= 0;)
        f.byte(static_cast<char>(c));
    // A last line without a line feed is finished here and gains one if kept.
    if (f.in_line)
        f.end_line();
    out.flush();
    return out.ok && !in.failed;
}

} // namespace zsc
