#include "crc32.h"
#include "decoders.h"

#include <algorithm>
#include <cstring>

namespace ztarc {

OutputSink::OutputSink() : buf_(new uint8_t[kBuffer]) {}

void OutputSink::Begin(uint64_t limit) {
    fill_ = flushed_ = 0;
    base_ = 0;
    limit_ = limit;
    crc_ = 0xFFFFFFFFu;
    overflowed_ = false;
}

void OutputSink::PutBlock(const uint8_t* p, size_t n) {
    if (n > Room()) {
        overflowed_ = true;
        n = size_t(Room());
    }
    // The bytes go out as they stand, without a copy into the buffer; what the buffer held
    // goes out first and is no longer kept for copies.
    Flush();
    crc_ = Crc32Update(crc_, p, n);
    Write(p, n);
    base_ += fill_ + n;
    fill_ = flushed_ = 0;
}

void OutputSink::Flush() {
    if (fill_ == flushed_) {
        return;
    }
    const uint8_t* p = buf_.get() + flushed_;
    const size_t n = fill_ - flushed_;
    crc_ = Crc32Update(crc_, p, n);
    flushed_ = fill_;
    Write(p, n);
}

std::pair<const uint8_t*, size_t> OutputSink::TakeTail() {
    const uint8_t* p = buf_.get() + flushed_;
    const size_t n = fill_ - flushed_;
    crc_ = Crc32Update(crc_, p, n);
    flushed_ = fill_;
    return {p, n};
}

void OutputSink::MakeRoom(size_t n) {
    Flush();
    // The window moves to the front of the buffer.
    const size_t keep = std::min(fill_, kWindow);
    const size_t from = fill_ - keep;
    if (kBuffer - fill_ + from < n) {
        throw std::length_error("output block larger than the sink");
    }
    std::memmove(buf_.get(), buf_.get() + from, keep);
    base_ += from;
    fill_ = flushed_ = keep;
}

uint32_t OutputSink::Crc() {
    Flush();
    return ~crc_;
}

bool BitReader::FillSlowly(int n) {
    while (count_ < n) {
        if (p_ == end_) {
            Report();
            size_t k = 0;
            if (!in_.NextRun(p_, k)) {
                p_ = end_ = nullptr;
                return false;
            }
            end_ = p_ + k;
            if (count_ <= 56 && k >= 8) {
                return Fill(n);
            }
        }
        acc_ |= uint64_t(*p_++) << count_;
        count_ += 8;
        ++loaded_;
    }
    return true;
}

namespace {
constexpr uint64_t kStoredBlock = 16384;
} // namespace

DecodeEnd CopyStored(ArchiveInput& in, OutputSink& out) {
    uint64_t used = 0;
    while (in.Left() > 0) {
        const uint8_t* p;
        size_t n;
        if (!in.NextRun(p, n)) {
            return DecodeEnd::Damaged; // the archive ended inside the member
        }
        const uint64_t room = out.Room();
        out.PutBlock(p, n);
        used += n;
        if (out.Overflowed()) {
            // Read as far as the end of the 16 KiB block holding the first byte too many,
            // as when the data was taken in blocks of that size.
            const uint64_t first = used - n + room;
            const uint64_t blockEnd = (first / kStoredBlock + 1) * kStoredBlock;
            while (used < blockEnd && in.Left() > 0) {
                if (!in.NextRun(p, n)) {
                    break;
                }
                used += n;
            }
            in.Used(std::min(used, blockEnd));
            return DecodeEnd::Damaged;
        }
        in.Used(used);
    }
    return DecodeEnd::Complete;
}

} // namespace ztarc
