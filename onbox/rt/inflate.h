// DEFLATE decoding (RFC 1951) and the zlib stream around it (RFC 1950), for the box, which
// has no zlib. One call decodes a whole stream into one buffer: back references reach only
// into what this call wrote, which is all a cramfs block needs. It accepts exactly the
// streams that zlib's inflate accepts (tests compare the two).
#pragma once

#include "types.h"

namespace zrt {

enum InflateStatus {
    kInflateOk = 0,
    kInflateTruncated, // the input ended before the last block did
    kInflateBadData,   // a stream no encoder can have written
    kInflateOverflow,  // more output than the buffer holds
};

// Raw DEFLATE data in src[0..n) into dst[0..cap). On kInflateOk *out_len is the output's
// length and *in_used the bytes of src up to the end of the last block (whole bytes).
InflateStatus inflate_raw(const u8* src, u32 n, u8* dst, u32 cap, u32* out_len, u32* in_used);

// A zlib stream: two-byte header (no preset dictionary), DEFLATE data, Adler-32 of the
// output. Bytes after the checksum are ignored.
InflateStatus inflate_zlib(const u8* src, u32 n, u8* dst, u32 cap, u32* out_len);

u32 adler32(const u8* data, u32 n);

} // namespace zrt
