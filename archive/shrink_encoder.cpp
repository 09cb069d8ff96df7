#include "shrink_encoder.h"

#include <algorithm>

namespace ztarc {

ShrinkEncoder::ShrinkEncoder(std::function<void(const uint8_t*, size_t)> flush)
    : flush_(std::move(flush)), key_(kCodes), slots_(1 << kHashBits), free_(kCodes),
      hasChild_(kCodes), kept_(kCodes), out_(kBufferSize + 16) {
    Reset();
}

void ShrinkEncoder::Reset() {
    std::fill(slots_.begin(), slots_.end(), int16_t(-1));
    freeCount_ = 0;
    for (int c = kFirstFree; c < kCodes; ++c) {
        free_[freeCount_++] = int16_t(c);
    }
    freePos_ = 0;
    width_ = 9;
    maxCode_ = 511;
    current_ = 0;
    started_ = false;
    bits_ = CodeBits{out_.data(), 0, 0, 0};
    written_ = 0;
}

void ShrinkEncoder::AddString(int prefix, uint8_t b) {
    if (freePos_ == freeCount_) {
        return;
    }
    const uint32_t key = uint32_t(prefix) << 8 | b;
    const int code = free_[freePos_++];
    key_[code] = key;
    uint32_t h = Home(key);
    for (int c; (c = slots_[h]) >= 0; h = (h + 1) & kMask) {
        if (key_[c] == key) {
            return; // already there: the earlier string stays the one found
        }
    }
    slots_[h] = int16_t(code);
}

void ShrinkEncoder::PartialClear() {
    // The table is full: every code is in use. A code is a leaf when no string extends it;
    // leaves are found before any is unlinked, so a parent whose children all go stays this
    // time. A string added twice counts as a child of its prefix, as it is one.
    uint8_t* hasChild = hasChild_.data();
    std::fill(hasChild_.begin(), hasChild_.end(), uint8_t(0));
    for (int c = kFirstFree; c < kCodes; ++c) {
        hasChild[key_[c] >> 8] = 1;
    }
    // The leaves are the new free codes, ascending. Leaf or not is close to a coin toss, so
    // each code is written to both lists and only the right one moves on: no branch to miss.
    int freed = 0;
    int kept = 0;
    for (int c = kFirstFree; c < kCodes; ++c) {
        const int stays = hasChild[c];
        free_[freed] = int16_t(c);
        kept_[kept] = int16_t(c);
        freed += 1 - stays;
        kept += stays;
    }
    freeCount_ = freed;
    freePos_ = 0;
    // The hash is made anew from the codes that stay (a string added twice is a leaf, so
    // each key that stays is there once).
    std::fill(slots_.begin(), slots_.end(), int16_t(-1));
    int16_t* slots = slots_.data();
    for (int k = 0; k < kept; ++k) {
        const int c = kept_[k];
        uint32_t h = Home(key_[c]);
        while (slots[h] >= 0) {
            h = (h + 1) & kMask;
        }
        slots[h] = int16_t(c);
    }
}

void ShrinkEncoder::FlushBuffer(CodeBits& bits) {
    if (bits.fill > 0) {
        written_ += bits.fill;
        flush_(bits.out, bits.fill);
        bits.fill = 0;
    }
}

inline bool ShrinkEncoder::EndString(CodeBits& bits, int current, uint32_t key, uint32_t h) {
    bits.Add(current, width_);
    const int code = free_[freePos_++];
    key_[code] = key;
    slots_[h] = int16_t(code);
    if (freePos_ == freeCount_) {
        return true;
    }
    if (free_[freePos_] > maxCode_ && width_ < 13) {
        bits.Add(kControl, width_);
        bits.Add(1, width_);
        ++width_;
        maxCode_ = (1 << width_) - 1;
    }
    return false;
}

void ShrinkEncoder::Put(const uint8_t* p, size_t n) {
    if (n == 0) {
        return;
    }
    size_t i = 0;
    if (!started_) {
        started_ = true;
        current_ = p[i++];
    }
    // The search and the code stream run on locals: the output's byte stores could be any
    // member, for all the compiler knows, so members are read again only after a string
    // ends.
    const uint32_t* keys = key_.data();
    const int16_t* slots = slots_.data();
    CodeBits bits = bits_;
    bool full = freePos_ == freeCount_;
    int current = current_;
    for (; i < n; ++i) {
        const uint8_t b = p[i];
        if (full) {
            // The byte after the table fills always ends the current string.
            bits.Add(current, width_);
            bits.Add(kControl, width_);
            bits.Add(2, width_);
            PartialClear();
            AddString(current, b);
            full = freePos_ == freeCount_;
        } else {
            const uint32_t key = uint32_t(current) << 8 | b;
            uint32_t h = Home(uint32_t(current), b);
            int c = slots[h];
            while (c >= 0 && keys[c] != key) {
                h = (h + 1) & kMask;
                c = slots[h];
            }
            if (c >= 0) {
                current = c;
                continue;
            }
            // Not in the table: h is the empty slot where the new string goes.
            full = EndString(bits, current, key, h);
        }
        current = b;
        if (bits.fill >= kBufferSize) {
            FlushBuffer(bits);
        }
    }
    bits_ = bits;
    current_ = current;
}

void ShrinkEncoder::Finish() {
    if (started_) {
        bits_.Add(current_, width_);
        // The partly filled last byte, its high bits zero.
        if (bits_.count > 0) {
            bits_.out[bits_.fill++] = uint8_t(bits_.acc);
            bits_.acc = 0;
            bits_.count = 0;
        }
    }
    FlushBuffer(bits_);
}

} // namespace ztarc
