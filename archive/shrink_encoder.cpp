#include "shrink_encoder.h"

#include <algorithm>

namespace ztarc {

ShrinkEncoder::ShrinkEncoder(std::function<void(const uint8_t*, size_t)> flush)
    : flush_(std::move(flush)), key_(kCodes), slots_(1 << kHashBits), children_(kCodes),
      free_(kCodes), out_(kBufferSize) {
    Reset();
}

void ShrinkEncoder::Reset() {
    std::fill(slots_.begin(), slots_.end(), int16_t(-1));
    std::fill(children_.begin(), children_.end(), uint16_t(0));
    freeCount_ = 0;
    for (int c = kFirstFree; c < kCodes; ++c) {
        free_[freeCount_++] = int16_t(c);
    }
    freePos_ = 0;
    width_ = 9;
    maxCode_ = 511;
    bitBuf_ = 0;
    bitCount_ = 0;
    current_ = 0;
    started_ = false;
    outFill_ = 0;
    written_ = 0;
}

void ShrinkEncoder::AddString(int prefix, uint8_t b) {
    if (freePos_ == freeCount_) {
        return;
    }
    const uint32_t key = uint32_t(prefix) << 8 | b;
    uint32_t h = Home(key);
    for (int c; (c = slots_[h]) >= 0; h = (h + 1) & kMask) {
        if (key_[c] == key) {
            // Already there: the earlier string stays the one found.
            const int code = free_[freePos_++];
            key_[code] = key;
            ++children_[prefix];
            return;
        }
    }
    AddAt(key, h);
}

void ShrinkEncoder::PartialClear() {
    // The table is full: every code is in use. Leaves are found before any is unlinked, so a
    // parent whose children all go stays this time; they are the new free codes, ascending.
    // The hash is made anew from the codes that stay (a string added twice is a leaf).
    std::fill(slots_.begin(), slots_.end(), int16_t(-1));
    freeCount_ = 0;
    for (int c = kFirstFree; c < kCodes; ++c) {
        if (children_[c] == 0) {
            free_[freeCount_++] = int16_t(c);
        } else {
            uint32_t h = Home(key_[c]);
            while (slots_[h] >= 0) {
                h = (h + 1) & kMask;
            }
            slots_[h] = int16_t(c);
        }
    }
    for (int i = 0; i < freeCount_; ++i) {
        --children_[key_[free_[i]] >> 8];
    }
    freePos_ = 0;
}

void ShrinkEncoder::FlushBuffer() {
    if (outFill_ > 0) {
        written_ += outFill_;
        flush_(out_.data(), outFill_);
        outFill_ = 0;
    }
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
    // The search runs on locals: the output's byte stores could be any member, for all the
    // compiler knows, so members are read again only after a string ends.
    const uint32_t* keys = key_.data();
    const int16_t* slots = slots_.data();
    bool full = freePos_ == freeCount_;
    int current = current_;
    for (; i < n; ++i) {
        const uint8_t b = p[i];
        if (full) {
            // The byte after the table fills always ends the current string.
            Emit(current);
            Emit(kControl);
            Emit(2);
            PartialClear();
            AddString(current, b);
            current = b;
            full = freePos_ == freeCount_;
            continue;
        }
        const uint32_t key = uint32_t(current) << 8 | b;
        uint32_t h = Home(key);
        int c = slots[h];
        while (c >= 0 && keys[c] != key) {
            h = (h + 1) & kMask;
            c = slots[h];
        }
        if (c >= 0) {
            current = c;
            continue;
        }
        // Not in the table: h is the empty slot where the new string goes (the table is not
        // full here).
        Emit(current);
        AddAt(key, h);
        current = b;
        full = freePos_ == freeCount_;
        if (!full && free_[freePos_] > maxCode_ && width_ < 13) {
            Emit(kControl);
            Emit(1);
            ++width_;
            maxCode_ = (1 << width_) - 1;
        }
    }
    current_ = current;
}

void ShrinkEncoder::Finish() {
    if (started_) {
        Emit(current_);
        // The whole bytes held, then the partly filled last one.
        while (bitCount_ > 0) {
            if (outFill_ == out_.size()) {
                FlushBuffer();
            }
            out_[outFill_++] = uint8_t(bitBuf_);
            bitBuf_ >>= 8;
            bitCount_ = std::max(0, bitCount_ - 8);
        }
    }
    FlushBuffer();
}

} // namespace ztarc
