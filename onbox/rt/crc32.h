// CRC-32 (the polynomial of zlib, PNG and cramfs).
#pragma once

#include "types.h"

namespace zrt {

// CRC of data continued from crc (0 for a fresh start): crc32(crc32(0, a), b) is the CRC
// of a followed by b.
u32 crc32(u32 crc, const void* data, u32 n);

} // namespace zrt
