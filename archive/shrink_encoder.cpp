#include "shrink_encoder.h"

namespace ztarc {

namespace {
inline uint32_t HashOf(int32_t key) {
    return (uint32_t(key) * 2654435761u) >> (32 - 14);
}
} // namespace

ShrinkEncoder::ShrinkEncoder(std::function<void(const uint8_t*, size_t)> flush)
    : flush_(std::move(flush)), byte_(kCodes), child_(kCodes), sibling_(kCodes), lastChild_(kCodes),
      inUse_(kCodes), hashKey_(1 << kHashBits), hashCode_(1 << kHashBits), out_(kBufferSize) {
    Reset();
}

void ShrinkEncoder::Reset() {
    for (int c = 0; c < kCodes; ++c) {
        byte_[c] = uint8_t(c);
        child_[c] = sibling_[c] = lastChild_[c] = -1;
        inUse_[c] = c < kControl;
    }
    RebuildFreeList();
    std::fill(hashKey_.begin(), hashKey_.end(), -1);
    width_ = 9;
    maxCode_ = 511;
    bitBuf_ = 0;
    bitCount_ = 0;
    current_ = 0;
    started_ = false;
    outFill_ = 0;
}

void ShrinkEncoder::RebuildFreeList() {
    freeCodes_.clear();
    for (int c = kFirstFree; c < kCodes; ++c) {
        if (!inUse_[c]) {
            freeCodes_.push_back(uint16_t(c));
        }
    }
    freePos_ = 0;
    full_ = freeCodes_.empty();
}

int ShrinkEncoder::Lookup(int prefix, uint8_t b) const {
    int32_t key = prefix << 8 | b;
    for (uint32_t h = HashOf(key);; h = (h + 1) & ((1u << kHashBits) - 1)) {
        if (hashKey_[h] == key) {
            return hashCode_[h];
        }
        if (hashKey_[h] < 0) {
            return -1;
        }
    }
}

void ShrinkEncoder::HashInsert(int prefix, uint8_t b, int code) {
    int32_t key = prefix << 8 | b;
    for (uint32_t h = HashOf(key);; h = (h + 1) & ((1u << kHashBits) - 1)) {
        if (hashKey_[h] == key) {
            return; // an earlier string of the same prefix and byte stays the one found
        }
        if (hashKey_[h] < 0) {
            hashKey_[h] = key;
            hashCode_[h] = int16_t(code);
            return;
        }
    }
}

void ShrinkEncoder::AddString(int prefix, uint8_t b) {
    if (full_) {
        return;
    }
    int code = freeCodes_[freePos_++];
    inUse_[code] = true;
    byte_[code] = b;
    child_[code] = sibling_[code] = lastChild_[code] = -1;
    if (lastChild_[prefix] < 0) {
        child_[prefix] = int16_t(code);
    } else {
        sibling_[lastChild_[prefix]] = int16_t(code);
    }
    lastChild_[prefix] = int16_t(code);
    HashInsert(prefix, b, code);
    if (freePos_ == freeCodes_.size()) {
        full_ = true;
    }
}

void ShrinkEncoder::PartialClear() {
    // Leaves are found before any unlinking: a parent whose children all go stays this time.
    std::vector<bool> leaf(kCodes, false);
    for (int c = kFirstFree; c < kCodes; ++c) {
        leaf[c] = inUse_[c] && child_[c] < 0;
    }
    std::fill(hashKey_.begin(), hashKey_.end(), -1);
    for (int p = 0; p < kCodes; ++p) {
        if (!inUse_[p] || leaf[p]) {
            continue;
        }
        int16_t kept = -1, last = -1;
        for (int16_t c = child_[p]; c >= 0;) {
            int16_t next = sibling_[c];
            if (!leaf[c]) {
                if (last < 0) {
                    kept = c;
                } else {
                    sibling_[last] = c;
                }
                sibling_[c] = -1;
                last = c;
                HashInsert(p, byte_[c], c);
            }
            c = next;
        }
        child_[p] = kept;
        lastChild_[p] = last;
    }
    for (int c = kFirstFree; c < kCodes; ++c) {
        if (leaf[c]) {
            inUse_[c] = false;
            child_[c] = sibling_[c] = lastChild_[c] = -1;
        }
    }
    RebuildFreeList();
}

void ShrinkEncoder::FlushBuffer() {
    if (outFill_ > 0) {
        flush_(out_.data(), outFill_);
        outFill_ = 0;
    }
}

void ShrinkEncoder::Emit(int code) {
    bitBuf_ |= uint64_t(code) << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
        out_[outFill_++] = uint8_t(bitBuf_);
        if (outFill_ == kBufferSize) {
            FlushBuffer();
        }
        bitBuf_ >>= 8;
        bitCount_ -= 8;
    }
}

void ShrinkEncoder::Put(uint8_t b) {
    if (!started_) {
        started_ = true;
        current_ = b;
        return;
    }
    if (full_) {
        // The byte after the table fills always ends the current string.
        Emit(current_);
        Emit(kControl);
        Emit(2);
        PartialClear();
        AddString(current_, b);
        current_ = b;
        return;
    }
    int code = Lookup(current_, b);
    if (code >= 0) {
        current_ = int16_t(code);
        return;
    }
    Emit(current_);
    AddString(current_, b);
    current_ = b;
    if (!full_ && freeCodes_[freePos_] > maxCode_ && width_ < 13) {
        Emit(kControl);
        Emit(1);
        ++width_;
        maxCode_ = (1 << width_) - 1;
    }
}

void ShrinkEncoder::Finish() {
    if (started_) {
        Emit(current_);
        if (bitCount_ > 0) {
            out_[outFill_++] = uint8_t(bitBuf_);
            if (outFill_ == kBufferSize) {
                FlushBuffer();
            }
            bitBuf_ = 0;
            bitCount_ = 0;
        }
    }
    FlushBuffer();
}

} // namespace ztarc
