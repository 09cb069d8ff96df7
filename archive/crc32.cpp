#include "crc32.h"

#include <libdeflate.h>

namespace ztarc {

uint32_t Crc32Update(uint32_t reg, const uint8_t* data, size_t n) {
    // The library keeps the final value between calls, the complement of the register.
    return ~libdeflate_crc32(~reg, data, n);
}

} // namespace ztarc
