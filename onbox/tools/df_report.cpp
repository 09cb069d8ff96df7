#include "df_report.h"

#include "str.h"

namespace zdf {

using namespace zrt;

namespace {
// Rounded to the nearest KiB.
u64 kib(u64 blocks, u64 bsize) {
    return (blocks * bsize + 512) / 1024;
}
} // namespace

Report make_report(const FsStat& st) {
    u64 used = st.blocks >= st.bfree ? st.blocks - st.bfree : 0;
    // The blocks reserved for the superuser are left out of the base, as df does.
    u64 base = used + st.bavail;
    Report r;
    r.total_kib = kib(st.blocks, st.bsize);
    r.used_kib = kib(used, st.bsize);
    r.avail_kib = kib(st.bavail, st.bsize);
    r.percent = base ? (used * 100 + base / 2) / base : 0;
    return r;
}

u32 format_report(const Report& r, char* buf) {
    u32 n = 0;
    const u64 v[3] = {r.total_kib, r.used_kib, r.avail_kib};
    for (u64 x : v) {
        n += fmt_u64(buf + n, x);
        buf[n++] = '\n';
    }
    n += fmt_u64(buf + n, r.percent);
    buf[n++] = '%';
    buf[n++] = '\n';
    buf[n] = 0;
    return n;
}

} // namespace zdf
