/*
 * Computes a CRC-32 one byte at a time with a 256-entry table that the first call builds.
 */
#include "crc32.h"

namespace zrt {

namespace {
u32 g_table[256];
bool g_table_built = false;

void build_table() {
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        g_table[i] = c;
    }
    g_table_built = true;
}
} // namespace

u32 crc32(u32 crc, const void* data, u32 n) {
    if (!g_table_built)
        build_table();
    const u8* p = static_cast<const u8*>(data);
    // Undoes the final inversion of a previous call, so its result can be continued.
    u32 c = ~crc;
    while (n--)
        c = g_table[(c ^ *p++) & 0xff] ^ (c >> 8);
    return ~c;
}

} // namespace zrt
