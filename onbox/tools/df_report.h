// The disk report of df2: total, used and available KiB and the use percentage of a file
// system, in 64-bit figures.
#pragma once

#include "sys.h"

namespace zdf {

struct Report {
    zrt::u64 total_kib;
    zrt::u64 used_kib;
    zrt::u64 avail_kib;
    zrt::u64 percent;
};

Report make_report(const zrt::FsStat& st);
// The four lines "{total}\n{used}\n{avail}\n{percent}%\n" into buf (at least 96 bytes);
// returns their length.
zrt::u32 format_report(const Report& r, char* buf);

} // namespace zdf
