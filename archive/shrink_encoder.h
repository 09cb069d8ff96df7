// Encoder of ZIP method 1 (Shrink): dynamic LZW with 9- to 13-bit codes, control code 256
// followed by 1 (one bit wider) or 2 (partial clear of the leaves).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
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
    void Put(const uint8_t* p, size_t n);
    // Writes the last code and the partly filled last byte; a member of no bytes writes
    // nothing.
    void Finish();
    // True when the member's encoded size can no longer come out below size bytes, however
    // the rest of it goes: what is written, and the last code that Finish will add at least.
    bool CannotStayBelow(uint64_t size) const {
        return started_ &&
               (written_ + bits_.fill) * 8 + uint64_t(bits_.count + width_) > (size - 1) * 8;
    }

private:
    // The code stream, least significant bit first. A code is added to the bits held and the
    // whole bytes among them are stored at once, with no test of how many there are: the
    // buffer keeps 8 bytes of room behind its end for that store.
    struct CodeBits {
        uint8_t* out = nullptr;
        size_t fill = 0;  // whole bytes in out
        uint64_t acc = 0; // bits not yet a whole byte, in the low count bits
        int count = 0;

        void Add(int code, int width) {
            acc |= uint64_t(code) << count;
            count += width;
            uint64_t le = acc;
            if constexpr (std::endian::native == std::endian::big) {
                le = __builtin_bswap64(le);
            }
            std::memcpy(out + fill, &le, sizeof le);
            fill += size_t(count >> 3);
            acc >>= count & ~7;
            count &= 7;
        }
    };

    // Adds prefix + b as a new string when a code is free.
    void AddString(int prefix, uint8_t b);
    void PartialClear();
    // Hands the buffer's whole bytes to flush.
    void FlushBuffer(CodeBits& bits);
    // The end of a string: its code goes out, the string of key (the current one and the
    // byte after it) is added in the empty slot h where its search ended, and the code widens
    // when the next free code needs it. True when that add filled the table.
    bool EndString(CodeBits& bits, int current, uint32_t key, uint32_t h);

    // The home slot of prefix + b: the prefix spread over the table, each byte moved by its
    // own scrambled amount. It costs two simple operations on the chain from one search to
    // the next (the byte's part is worked out beside it), and keys with the same byte never
    // share a home.
    static uint32_t Home(uint32_t prefix, uint32_t b) {
        return (prefix << (kHashBits - 13)) ^ ((b * 0x9E3779B1u) >> (32 - kHashBits));
    }
    static uint32_t Home(uint32_t key) { return Home(key >> 8, key & 255); }

    std::function<void(const uint8_t*, size_t)> flush_;
    // A string of code c is (key_[c] >> 8) followed by the byte key_[c] & 255. Strings are
    // found through an open-addressed hash of their key (linear probing; a slot holds the
    // code, -1 when empty). The hash has eight slots for every code, so that a search nearly
    // always ends at its first slot: a second probe costs more in mispredicted branches than
    // the larger table costs in cache misses. An added string that is already in the table
    // (only possible right after a partial clear) stays out of the hash, so a search finds
    // the earlier one; it is a leaf at the next clear.
    static constexpr int kHashBits = 16;
    static constexpr uint32_t kMask = (1u << kHashBits) - 1;
    std::vector<uint32_t> key_;
    std::vector<int16_t> slots_;
    // Free codes in ascending order; the next one handed out is free_[freePos_].
    std::vector<int16_t> free_;
    int freeCount_ = 0;
    int freePos_ = 0;
    // Partial clear work space: which codes extend another, and the codes that stay.
    std::vector<uint8_t> hasChild_;
    std::vector<int16_t> kept_;

    int width_ = 9;
    int maxCode_ = 511;
    int current_ = 0;
    bool started_ = false;
    std::vector<uint8_t> out_;
    CodeBits bits_;
    uint64_t written_ = 0; // bytes flushed so far in this member
};

} // namespace ztarc
