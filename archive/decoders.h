// Decoders of the ZIP methods 0 to 6. Each reads one member's compressed data from an
// ArchiveInput and writes at most the member's size into an OutputSink; damaged data ends
// the member (with its message where the format has one), never a read outside a table.
#pragma once

#include "archive_input.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ztarc {

// Receives a member's output, at most limit bytes, with its running CRC. The output lies in
// one buffer that decoders write into directly; it goes out in large blocks, and the last
// kWindow bytes stay in the buffer, before the tail, for copies from earlier output.
class OutputSink {
public:
    static constexpr size_t kWindow = 262144;
    static constexpr size_t kBuffer = 1048576 + kWindow;

    OutputSink();
    virtual ~OutputSink() = default;
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Starts a member; the buffer is kept from one member to the next.
    void Begin(uint64_t limit);

    // False once the limit is reached; the byte is then dropped and Overflowed() is set.
    bool Put(uint8_t b) {
        if (Written() >= limit_) {
            overflowed_ = true;
            return false;
        }
        if (fill_ == kBuffer) {
            MakeRoom(1);
        }
        buf_[fill_++] = b;
        return true;
    }
    // Up to the limit; the rest is dropped and Overflowed() set. For output that is never
    // copied from (Stored data): earlier output is no longer kept for copies either.
    void PutBlock(const uint8_t* p, size_t n);

    // Direct writing: room for n bytes (n <= kBuffer - kWindow) after Tail(), the bytes
    // from WindowStart() on staying where they are.
    void Reserve(size_t n) {
        if (kBuffer - fill_ < n) {
            MakeRoom(n);
        }
    }
    uint8_t* Tail() { return buf_.get() + fill_; }
    // Bytes that fit after the tail without moving the window.
    size_t Space() const { return kBuffer - fill_; }
    void Advance(size_t n) { fill_ += n; }
    // The output byte at an absolute position from WindowStart() on.
    const uint8_t* At(uint64_t position) const { return buf_.get() + (position - base_); }
    // The earliest absolute position still in the buffer.
    uint64_t WindowStart() const { return base_; }

    void Flush();
    // The bytes not gone out yet, taken into the CRC and handed to the caller to write
    // instead; afterwards they count as gone out.
    std::pair<const uint8_t*, size_t> TakeTail();
    uint64_t Written() const { return base_ + fill_; }
    uint64_t Room() const { return limit_ - Written(); }
    bool Full() const { return Written() >= limit_; }
    bool Overflowed() const { return overflowed_; }
    void SetOverflowed() { overflowed_ = true; }
    // CRC-32 of everything put so far (flushes first).
    uint32_t Crc();

protected:
    virtual void Write(const uint8_t* p, size_t n) = 0;

private:
    void MakeRoom(size_t n);

    std::unique_ptr<uint8_t[]> buf_; // not cleared: only bytes written are read
    size_t fill_ = 0;                // bytes in the buffer
    size_t flushed_ = 0;             // of them, those gone out already
    uint64_t base_ = 0;              // absolute position of the buffer's first byte
    uint64_t limit_ = 0;
    uint32_t crc_ = 0xFFFFFFFFu;
    bool overflowed_ = false;
};

// Bits of a member's data, least significant bit first, through a 64-bit accumulator filled
// from the input's runs. The bytes it reports used are those a reader taking one byte at a
// time, only when it needs another bit, would have read.
class BitReader {
public:
    explicit BitReader(ArchiveInput& in) : in_(in) {}

    // n bits (n <= 24) as a number, or -1 when the data is used up first.
    int Get(int n) {
        if (count_ < n && !Fill(n) && !FillSlowly(n)) {
            failed_ = true;
            return -1;
        }
        int v = int(acc_ & ((1u << n) - 1));
        acc_ >>= n;
        count_ -= n;
        return v;
    }
    // Tries to hold at least n bits (n <= 56) from the bytes already read from the archive;
    // false when they do not reach (Get then reads on as far as it needs).
    bool Fill(int n) {
        if (count_ >= n) {
            return true;
        }
        if (end_ - p_ >= 8) {
            uint64_t w;
            std::memcpy(&w, p_, 8);
            acc_ |= w << count_;
            const int take = (63 - count_) >> 3;
            p_ += take;
            loaded_ += uint64_t(take);
            count_ += take * 8;
            return true;
        }
        while (count_ < n && p_ < end_) {
            acc_ |= uint64_t(*p_++) << count_;
            count_ += 8;
            ++loaded_;
        }
        return count_ >= n;
    }
    // The bits held, lowest first; Count() of them are data.
    uint64_t Peek() const { return acc_; }
    int Count() const { return count_; }
    void Drop(int n) {
        acc_ >>= n;
        count_ -= n;
    }
    // Tells the input how many bytes the decoding has used so far.
    void Report() { in_.Used(failed_ ? loaded_ : loaded_ - uint64_t(count_ >> 3)); }

    // The reader's position, for a decoder's tight loop to keep in locals (registers) and
    // give back; only bytes of the current run are read meanwhile.
    struct State {
        const uint8_t* p;
        const uint8_t* end;
        uint64_t acc;
        int count;
        uint64_t loaded;
    };
    State Save() const { return State{p_, end_, acc_, count_, loaded_}; }
    void Restore(const State& s) {
        p_ = s.p;
        acc_ = s.acc;
        count_ = s.count;
        loaded_ = s.loaded;
    }

private:
    // Reads on, from the archive too, until n bits are held or the data ends.
    bool FillSlowly(int n);

    ArchiveInput& in_;
    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint64_t acc_ = 0;
    int count_ = 0;
    uint64_t loaded_ = 0;
    bool failed_ = false;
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
    explicit MemorySink(uint64_t limit) { Begin(limit); }
    std::vector<uint8_t> data;

protected:
    void Write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
};

} // namespace ztarc
