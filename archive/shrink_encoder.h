// Encoder of ZIP method 1 (Shrink): dynamic LZW with 9- to 13-bit codes, control code 256
// followed by 1 (one bit wider) or 2 (partial clear of the leaves).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ztarc {

class ShrinkEncoder {
public:
    static constexpr int kCodes = 8192;
    static constexpr int kFirstFree = 257;
    static constexpr int kControl = 256;
    static constexpr size_t kBufferSize = 10240;

    // flush receives the encoded bytes whenever the output buffer is full and at Finish.
    explicit ShrinkEncoder(std::function<void(const uint8_t*, size_t)> flush);

    // Starts a member: every string longer than one byte is forgotten.
    void Reset();
    void Put(uint8_t b);
    // Writes the last code and the partly filled last byte; a member of no bytes writes
    // nothing.
    void Finish();

private:
    void Emit(int code);
    void FlushBuffer();
    int Lookup(int prefix, uint8_t b) const;
    void HashInsert(int prefix, uint8_t b, int code);
    void AddString(int prefix, uint8_t b);
    void PartialClear();
    void RebuildFreeList();

    std::function<void(const uint8_t*, size_t)> flush_;
    // String tree: each code's last byte, first child and next sibling (-1 for none); the
    // last child is kept so that a new string joins its prefix's children at the end.
    std::vector<uint8_t> byte_;
    std::vector<int16_t> child_, sibling_, lastChild_;
    std::vector<bool> inUse_;
    // Free codes, ascending; the next one handed out is freeCodes_[freePos_].
    std::vector<uint16_t> freeCodes_;
    size_t freePos_ = 0;
    bool full_ = false;
    // Lookup of (prefix, byte) to the earliest string in the prefix's child order. Open
    // addressing; rebuilt at each partial clear.
    static constexpr int kHashBits = 14;
    std::vector<int32_t> hashKey_;
    std::vector<int16_t> hashCode_;

    int width_ = 9;
    int maxCode_ = 511;
    uint64_t bitBuf_ = 0;
    int bitCount_ = 0;
    int16_t current_ = 0;
    bool started_ = false;
    std::vector<uint8_t> out_;
    size_t outFill_ = 0;
};

} // namespace ztarc
