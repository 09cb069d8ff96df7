// df2 PATH: size and use of the file system holding PATH, four lines: total KiB, used
// KiB, available KiB, use percentage with "%".
#include "out.h"
#include "sys.h"

using namespace zrt;

namespace {
u64 kib(u64 blocks, u64 bsize) {
    return (blocks * bsize + 512) / 1024;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 255;
    FsStat st;
    int r = sys_statfs(argv[1], &st);
    // Only a 2.6 kernel refuses a file system too large for the 32-bit call, and only a
    // 2.6 kernel has statfs64.
    if (r == -kEOverflow)
        r = sys_statfs64(argv[1], &st);
    if (r < 0)
        return 255;
    u64 used = st.blocks >= st.bfree ? st.blocks - st.bfree : 0;
    u64 base = used + st.bavail;
    u64 pct = base ? (used * 100 + base / 2) / base : 0;
    Out& o = out();
    o.put_dec(static_cast<s64>(kib(st.blocks, st.bsize)));
    o.put_char('\n');
    o.put_dec(static_cast<s64>(kib(used, st.bsize)));
    o.put_char('\n');
    o.put_dec(static_cast<s64>(kib(st.bavail, st.bsize)));
    o.put_char('\n');
    o.put_dec(static_cast<s64>(pct));
    o.put("%\n");
    o.flush();
    return 0;
}
