#include "crc32.h"
#include "decoders.h"

#include <cstring>

namespace ztarc {

OutputSink::OutputSink(uint64_t limit, size_t bufferSize) : buf_(bufferSize), limit_(limit) {}

void OutputSink::PutBlock(const uint8_t* p, size_t n) {
    uint64_t room = limit_ - Written();
    if (n > room) {
        overflowed_ = true;
        n = size_t(room);
    }
    while (n > 0) {
        size_t k = std::min(n, buf_.size() - fill_);
        std::memcpy(buf_.data() + fill_, p, k);
        fill_ += k;
        p += k;
        n -= k;
        if (fill_ == buf_.size()) {
            Flush();
        }
    }
}

void OutputSink::Flush() {
    if (fill_ == 0) {
        return;
    }
    crc_ = Crc32Update(crc_, buf_.data(), fill_);
    size_t n = fill_;
    fill_ = 0;
    written_ += n;
    Write(buf_.data(), n);
}

uint32_t OutputSink::Crc() {
    Flush();
    return ~crc_;
}

DecodeEnd CopyStored(ArchiveInput& in, OutputSink& out) {
    uint8_t block[16384];
    while (in.Left() > 0) {
        size_t n = in.MemberBlock(block, sizeof block);
        if (n == 0) {
            return DecodeEnd::Damaged; // the archive ended inside the member
        }
        out.PutBlock(block, n);
        if (out.Overflowed()) {
            return DecodeEnd::Damaged;
        }
    }
    return DecodeEnd::Complete;
}

} // namespace ztarc
