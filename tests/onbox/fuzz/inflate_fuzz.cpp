// libFuzzer target: the box's inflate and zlib's must agree on every input, raw and as a zlib
// stream: both refuse it, or both accept it with the same output.
#include "inflate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kCap = 1 << 17;

bool zlib_inflate(const uint8_t* data, size_t size, int window_bits, std::vector<uint8_t>& out) {
    z_stream s{};
    inflateInit2(&s, window_bits);
    out.assign(kCap, 0);
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = out.data();
    s.avail_out = kCap;
    int r = inflate(&s, Z_FINISH);
    out.resize(s.total_out);
    inflateEnd(&s);
    return r == Z_STREAM_END;
}

void compare(const uint8_t* data, size_t size, bool raw) {
    std::vector<uint8_t> theirs;
    bool zok = zlib_inflate(data, size, raw ? -15 : 15, theirs);
    std::vector<uint8_t> ours(kCap);
    zrt::u32 len = 0, used = 0;
    zrt::InflateStatus s =
        raw ? zrt::inflate_raw(data, static_cast<zrt::u32>(size), ours.data(), kCap, &len, &used)
            : zrt::inflate_zlib(data, static_cast<zrt::u32>(size), ours.data(), kCap, &len);
    // An output beyond the buffer is refused here and cut short by zlib: no verdict.
    if (s == zrt::kInflateOverflow && theirs.size() == kCap)
        return;
    if ((s == zrt::kInflateOk) != zok)
        std::abort();
    if (zok && (len != theirs.size() || std::memcmp(ours.data(), theirs.data(), len) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    compare(data, size, true);
    compare(data, size, false);
    return 0;
}
