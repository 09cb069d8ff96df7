// df2 PATH: size and use of the file system holding PATH, four lines: total KiB, used
// KiB, available KiB, use percentage with "%". Exit 255 without output when the file
// system cannot be queried.
#include "df_report.h"
#include "out.h"
#include "sys.h"

using namespace zrt;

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
    char text[128];
    u32 n = zdf::format_report(zdf::make_report(st), text);
    write_all(1, text, n);
    return 0;
}
