// Buffered reading of an archive: headers byte for byte, and a member's compressed data as a
// counted stream that reports progress per byte and ends when the member's bytes are used up.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ztarc {

// An input/output failure while reading the archive; err is the errno value.
struct InputFailure {
    int err;
};

class ArchiveInput {
public:
    // Reads the file from its current position on; the caller keeps the descriptor.
    explicit ArchiveInput(int fd, size_t bufferSize = 65536);
    // Reads bytes held in memory (tests, fuzzing, benchmarks).
    ArchiveInput(const uint8_t* data, size_t size);

    // Up to n bytes; fewer only at the end of the archive.
    size_t Read(uint8_t* p, size_t n);
    // Moves forward over n bytes (past the end is allowed: later reads give nothing).
    void Skip(uint64_t n);
    // True once a read found no more bytes in the archive.
    bool Ended() const { return ended_; }

    // Starts a member's compressed data of the given size; progress gets, per byte read,
    // 100 minus the nearest integer to (bytes not yet read before it) * 100 / size.
    void BeginMember(uint64_t compressedSize, std::function<void(int16_t)> progress);
    // The next byte of the member, or -1 when its bytes are used up or the archive ended.
    int Byte() {
        if (left_ == 0) {
            return -1;
        }
        if (cur_ == end_ && !Refill()) {
            return -1;
        }
        if (progress_) {
            Report();
        }
        --left_;
        return *cur_++;
    }
    // Up to n bytes of the member at once (with the same progress values as byte by byte).
    size_t MemberBlock(uint8_t* p, size_t n);
    uint64_t Left() const { return left_; }
    // Skips what is left of the member's data.
    void SkipRest();

private:
    bool Refill();
    void Report();

    int fd_ = -1;
    std::vector<uint8_t> buf_;
    const uint8_t* cur_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool ended_ = false;
    uint64_t left_ = 0;
    uint64_t total_ = 0;
    std::function<void(int16_t)> progress_;
};

} // namespace ztarc
