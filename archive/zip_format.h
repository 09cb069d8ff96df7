// Layout of the backup file: a 52-byte header, then a ZIP archive whose offsets count from
// the first byte of the file.
#pragma once

#include <cstdint>
#include <ctime>

namespace ztarc {

constexpr uint32_t kHeaderSize = 52;         // magic 16, label 32, value 4
constexpr uint32_t kLocalSig = 0x04034B50;   // local file header
constexpr uint32_t kCentralSig = 0x02014B50; // central directory header
constexpr uint32_t kEndSig = 0x06054B50;     // end of central directory
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint16_t kVersionNeeded = 10;
constexpr uint32_t kDosArchiveAttr = 0x20;

enum Method : uint16_t { kStored = 0, kShrunk = 1, kReduced1 = 2, kReduced4 = 5, kImploded = 6 };

inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The 26 bytes of a local header after its signature (also central directory bytes 6..31).
struct LocalHeader {
    uint16_t version = kVersionNeeded;
    uint16_t flags = 0;
    uint16_t method = kShrunk;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;

    void Store(uint8_t* p) const {
        Put16(p + 0, version);
        Put16(p + 2, flags);
        Put16(p + 4, method);
        Put16(p + 6, time);
        Put16(p + 8, date);
        Put32(p + 10, crc);
        Put32(p + 14, compressedSize);
        Put32(p + 18, size);
        Put16(p + 22, nameLength);
        Put16(p + 24, extraLength);
    }
    static LocalHeader Load(const uint8_t* p) {
        LocalHeader h;
        h.version = Get16(p + 0);
        h.flags = Get16(p + 2);
        h.method = Get16(p + 4);
        h.time = Get16(p + 6);
        h.date = Get16(p + 8);
        h.crc = Get32(p + 10);
        h.compressedSize = Get32(p + 14);
        h.size = Get32(p + 18);
        h.nameLength = Get16(p + 22);
        h.extraLength = Get16(p + 24);
        return h;
    }
};

// MS-DOS date and time (local time, two-second steps) of a moment; moments before 1980
// take 1980-01-01 00:00, the earliest the format holds.
void ToDosTime(std::time_t t, uint16_t& date, uint16_t& time);
// The moment of an MS-DOS date and time in local time; false for an impossible date.
bool FromDosTime(uint16_t date, uint16_t time, std::time_t& t);

} // namespace ztarc
