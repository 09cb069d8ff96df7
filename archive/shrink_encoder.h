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
    void Put(uint8_t b) { Put(&b, 1); }
    void Put(const uint8_t* p, size_t n);
    // Writes the last code and the partly filled last byte; a member of no bytes writes
    // nothing.
    void Finish();
    // True when the member's encoded size can no longer come out below size bytes, however
    // the rest of it goes: what is written, and the last code that Finish will add at least.
    bool CannotStayBelow(uint64_t size) const {
        return started_ &&
               (written_ + outFill_) * 8 + uint64_t(bitCount_ + width_) > (size - 1) * 8;
    }

private:
    // Codes go out 32 bits at a time; the buffer keeps room for them.
    void Emit(int code) {
        bitBuf_ |= uint64_t(code) << bitCount_;
        bitCount_ += width_;
        if (bitCount_ >= 32) {
            if (outFill_ + 4 > out_.size()) {
                FlushBuffer();
            }
            const uint32_t w = uint32_t(bitBuf_);
            uint8_t* o = out_.data() + outFill_;
            o[0] = uint8_t(w);
            o[1] = uint8_t(w >> 8);
            o[2] = uint8_t(w >> 16);
            o[3] = uint8_t(w >> 24);
            outFill_ += 4;
            bitBuf_ >>= 32;
            bitCount_ -= 32;
        }
    }
    void FlushBuffer();
    // Adds prefix + b as a new string when a code is free.
    void AddString(int prefix, uint8_t b);
    // Adds the string of key into the empty slot h.
    void AddAt(uint32_t key, uint32_t h) {
        const int code = free_[freePos_++];
        key_[code] = key;
        ++children_[key >> 8];
        slots_[h] = int16_t(code);
    }
    void PartialClear();

    // A multiplicative hash: neighbouring keys land far apart, as linear probing needs.
    static uint32_t Home(uint32_t key) {
        return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
    }

    std::function<void(const uint8_t*, size_t)> flush_;
    // A string of code c is (key_[c] >> 8) followed by the byte key_[c] & 255. Strings are
    // found through an open-addressed hash of their key (linear probing; a slot holds the
    // code, -1 when empty). An added string that is already in the table (only possible right
    // after a partial clear) stays out of the hash, so a search finds the earlier one; it is a
    // leaf at the next clear.
    static constexpr int kHashBits = 14;
    static constexpr uint32_t kMask = (1u << kHashBits) - 1;
    std::vector<uint32_t> key_;
    std::vector<int16_t> slots_;
    // How many strings extend each code: a code without any is a leaf.
    std::vector<uint16_t> children_;
    // Free codes in ascending order; the next one handed out is free_[freePos_].
    std::vector<int16_t> free_;
    int freeCount_ = 0;
    int freePos_ = 0;

    int width_ = 9;
    int maxCode_ = 511;
    uint64_t bitBuf_ = 0;
    int bitCount_ = 0;
    int current_ = 0;
    bool started_ = false;
    std::vector<uint8_t> out_;
    size_t outFill_ = 0;
    uint64_t written_ = 0; // bytes flushed so far in this member
};

} // namespace ztarc
