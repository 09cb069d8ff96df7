// Buffered reading of an archive: headers byte for byte, and a member's compressed data as
// runs of bytes straight from the buffer, ending when the member's bytes are used up.
#pragma once

#include "archive_common.h"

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
    explicit ArchiveInput(int fd, size_t bufferSize = 262144);
    // Reads bytes held in memory (tests, fuzzing, benchmarks).
    ArchiveInput(const uint8_t* data, size_t size);

    // Up to n bytes; fewer only at the end of the archive.
    size_t Read(uint8_t* p, size_t n);
    // Moves forward over n bytes (past the end is allowed: later reads give nothing).
    void Skip(uint64_t n);
    // True once a read found no more bytes in the archive.
    bool Ended() const { return ended_; }

    // Starts a member's compressed data of the given size; progress receives the reader's
    // progress values (ProgressSteps) as the decoder reports the bytes it has used.
    void BeginMember(uint64_t compressedSize, std::function<void(int16_t)> progress);
    // The next run of the member's bytes, straight from the buffer: false when the member's
    // bytes are used up or the archive ended. The archive is read only when asked for more.
    bool NextRun(const uint8_t*& p, size_t& n);
    // The decoder has used the first k bytes of the member.
    void Used(uint64_t k) { progress_.Reached(k); }
    // Bytes of the member not yet handed out.
    uint64_t Left() const { return left_; }
    // Skips what is left of the member's data.
    void SkipRest();

private:
    bool Refill();

    int fd_ = -1;
    std::vector<uint8_t> buf_;
    const uint8_t* cur_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool ended_ = false;
    uint64_t left_ = 0;
    ProgressSteps progress_;
};

} // namespace ztarc
