// Decoders of the ZIP methods 0 to 6. Each reads one member's compressed data from an
// ArchiveInput and writes at most the member's size into an OutputSink; damaged data ends
// the member (with its message where the format has one), never a read outside a table.
#pragma once

#include "archive_input.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ztarc {

// Receives a member's output, at most limit bytes, with its running CRC.
class OutputSink {
public:
    explicit OutputSink(uint64_t limit, size_t bufferSize = 65536);
    virtual ~OutputSink() = default;

    // False once the limit is reached; the byte is then dropped and Overflowed() is set.
    bool Put(uint8_t b) {
        if (written_ + fill_ >= limit_) {
            overflowed_ = true;
            return false;
        }
        buf_[fill_++] = b;
        if (fill_ == buf_.size()) {
            Flush();
        }
        return true;
    }
    void PutBlock(const uint8_t* p, size_t n);
    void Flush();
    uint64_t Written() const { return written_ + fill_; }
    bool Full() const { return Written() >= limit_; }
    bool Overflowed() const { return overflowed_; }
    // CRC-32 of everything put so far (flushes first).
    uint32_t Crc();

protected:
    virtual void Write(const uint8_t* p, size_t n) = 0;

private:
    std::vector<uint8_t> buf_;
    size_t fill_ = 0;
    uint64_t written_ = 0;
    uint64_t limit_;
    uint32_t crc_ = 0xFFFFFFFFu;
    bool overflowed_ = false;
};

// Bits of a member's data, least significant bit first.
class BitReader {
public:
    explicit BitReader(ArchiveInput& in) : in_(in) {}
    // n bits (n <= 16) as a number, or -1 when the data is used up first.
    int Get(int n) {
        while (count_ < n) {
            int b = in_.Byte();
            if (b < 0) {
                return -1;
            }
            buf_ |= uint32_t(b) << count_;
            count_ += 8;
        }
        int v = int(buf_ & ((1u << n) - 1));
        buf_ >>= n;
        count_ -= n;
        return v;
    }

private:
    ArchiveInput& in_;
    uint32_t buf_ = 0;
    int count_ = 0;
};

// What ended a member's decoding.
enum class DecodeEnd {
    Complete, // the data was used up or the output reached its size
    Damaged,  // the data cannot be decoded further (a message may have been raised)
};

using MessageFn = std::function<void(const std::string&)>;

DecodeEnd CopyStored(ArchiveInput& in, OutputSink& out);
DecodeEnd Unshrink(ArchiveInput& in, OutputSink& out, const MessageFn& message);
DecodeEnd Unreduce(ArchiveInput& in, OutputSink& out, int factor, const MessageFn& message);
DecodeEnd Explode(ArchiveInput& in, OutputSink& out, uint16_t flags, const MessageFn& message);

// A sink that keeps the output in memory (tests, fuzzing, benchmarks).
class MemorySink : public OutputSink {
public:
    explicit MemorySink(uint64_t limit) : OutputSink(limit) {}
    std::vector<uint8_t> data;

protected:
    void Write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
};

} // namespace ztarc
