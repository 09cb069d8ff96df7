// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ztarc {

// Continues a running CRC register (start with 0xFFFFFFFF; the final CRC is its complement).
uint32_t Crc32Update(uint32_t reg, const uint8_t* data, size_t n);

// CRC-32 of a whole buffer.
inline uint32_t Crc32(const uint8_t* data, size_t n) {
    return ~Crc32Update(0xFFFFFFFFu, data, n);
}

} // namespace ztarc
