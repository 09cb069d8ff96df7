/*
 * Moves data into flash chunk by chunk and prints a status line for each step. Both copy passes
 * read a chunk into one static buffer and write it out; the verified pass also reads it back into
 * a second buffer to compare. mtd_info() has to accept a partition first, since its erase size
 * sets the step of the erase and how much of the buffers is filled. Closing handles and lowering
 * the priority is left to the caller.
 */
#include "flash.h"

#include "out.h"
#include "str.h"
#include "sys.h"

namespace zflash {

using namespace zrt;

namespace {
u8 g_buf[kMaxChunk];
u8 g_back[kMaxChunk];
} // namespace

void ignore_hangup() {
    sys_signal_ignore(kSigHup, true);
    // A status line written to a closed pipe would otherwise end the process between erase and
    // write.
    sys_signal_ignore(kSigPipe, true);
}

void pct_line(const char* prefix, s64 pct, const char* suffix) {
    Out& o = out();
    o.put(prefix);
    o.put_dec(pct, 3);
    o.put(suffix);
    o.flush();
}

void line(const char* text) {
    Out& o = out();
    o.put(text);
    o.put_char('\n');
    o.flush();
}

void fail(const char* text) {
    out().flush();
    err_text(text);
}

void Priority::raise() {
    int k = sys_getpriority(kPrioProcess, 0);
    // The kernel call returns 20 minus the niceness: 15 means niceness 5, which the next line
    // turns into -5. An error counts as niceness 0.
    normal = k > 0 ? 20 - k : 0;
    sys_setpriority(kPrioProcess, 0, normal - 10);
    raised = true;
}

void Priority::lower() {
    if (raised)
        sys_setpriority(kPrioProcess, 0, normal);
    raised = false;
}

void Handles::close_all() {
    for (int& x : h)
        if (x >= 0) {
            dev_close(x);
            x = -1;
        }
}

int open_sized(const char* path, s64* size) {
    int h = dev_open_regular(path, kORdOnly);
    if (h < 0)
        return h;
    int r = dev_seek(h, 0, kSeekEnd, size);
    if (r == 0)
        r = dev_seek(h, 0, kSeekSet, nullptr);
    if (r < 0) {
        dev_close(h);
        return r;
    }
    return h;
}

bool mtd_info(int h, MtdInfo* info) {
    if (mtd_getinfo(h, info) < 0)
        return false;
    // With an erase size of 0 erase_pass() would never advance; one above kMaxChunk would overrun
    // the buffers.
    return info->erasesize > 0 && info->erasesize <= kMaxChunk;
}

void erase_pass(int h, const MtdInfo& info, const char* prefix, const char* fail_text) {
    for (u32 off = 0; off < info.size; off += info.erasesize) {
        // Widened first, since off * 100 outgrows 32 bits from about 43 MB on.
        pct_line(prefix, static_cast<s64>(static_cast<u64>(off) * 100 / info.size), " %\n");
        if (mtd_erase(h, off, info.erasesize) < 0)
            fail(fail_text);
        // Leaves at the last block, before adding to off could wrap around.
        if (info.size - off <= info.erasesize)
            break;
    }
}

// Writes from where dst stands, so the caller seeks first. The end of src ends the pass; den only
// scales the percentage: 131072 of 1835008 bytes give 7.
CopyResult copy_pass(int src, int dst, u32 chunk, s64 den, const char* prefix) {
    s64 remaining = den;
    for (;;) {
        int n = read_full_dev(src, g_buf, chunk);
        if (n < 0)
            return kCopyReadFailed;
        if (n == 0)
            return kCopyOk;
        int w = write_full_dev(dst, g_buf, static_cast<u32>(n));
        if (w != n)
            return kCopyWriteFailed;
        remaining -= n;
        pct_line(prefix, (den - remaining) * 100 / den, " %\n");
    }
}

CopyResult verified_pass(int src, int wh, int rh, const MtdInfo& info, s64 den,
                         const VerifyLines& lines) {
    s64 remaining = den;
    u32 off = 0;
    for (;;) {
        int n = read_full_dev(src, g_buf, info.erasesize);
        if (n < 0)
            return kCopyReadFailed;
        if (n == 0)
            return kCopyOk;
        u32 len = static_cast<u32>(n);
        s64 pct = (den - (remaining - n)) * 100 / den;
        for (int tries = 1;; ++tries) {
            // A failed seek, write or read counts as a mismatch too. Both seeks are repeated
            // because the try before moved the positions.
            bool good = dev_seek(wh, off, kSeekSet, nullptr) == 0 &&
                        write_full_dev(wh, g_buf, len) == n &&
                        dev_seek(rh, off, kSeekSet, nullptr) == 0 &&
                        read_full_dev(rh, g_back, len) == n && mem_diff(g_buf, g_back, len) == len;
            if (good) {
                pct_line(lines.ok_prefix, pct, " % - OK\n");
                break;
            }
            pct_line(lines.bad_prefix, pct, " % - VERIFY ERROR!\n");
            // The fifth bad try returns before another erase, so a chunk's block is erased again
            // at most four times.
            if (tries >= kMaxWriteTries)
                return kCopyVerifyFailed;
            // The chunk starts a block (chunks are erase blocks).
            if (mtd_erase(wh, off, info.erasesize) < 0)
                fail(lines.erase_fail);
        }
        remaining -= n;
        off += len;
    }
}

void wait_goc() {
    for (;;) {
        int h = dev_open("/tmp/goc", kORdOnly);
        if (h >= 0) {
            dev_close(h);
            return;
        }
        sleep_ms(kGocPollMs);
    }
}

void reboot_box() {
    // An empty line, the announcement and another empty line.
    line("\n--- REBOOT ---\n");
    out().flush();
    dev_run("/tmp/rb");
    dev_run("/var/tmp/rb");
}

} // namespace zflash
