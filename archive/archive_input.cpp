/*
 * Serves archive bytes from one window, cur_ to end_, laid over either the read buffer or the
 * caller's memory. Read and NextRun take bytes from it and call Refill only once it is empty,
 * while Skip drops it and seeks. BeginMember sets left_, which NextRun counts down and SkipRest
 * clears, so it has to precede a member's runs.
 */
#include "archive_input.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ztarc {

ArchiveInput::ArchiveInput(int fd, size_t bufferSize) : fd_(fd), buf_(bufferSize) {
    cur_ = end_ = buf_.data();
}

ArchiveInput::ArchiveInput(const uint8_t* data, size_t size) : cur_(data), end_(data + size) {}

bool ArchiveInput::Refill() {
    if (fd_ < 0 || ended_) {
        ended_ = true;
        return false;
    }
    for (;;) {
        ssize_t r = ::read(fd_, buf_.data(), buf_.size());
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            throw InputFailure{errno};
        }
        if (r == 0) {
            ended_ = true;
            return false;
        }
        cur_ = buf_.data();
        end_ = cur_ + r;
        return true;
    }
}

size_t ArchiveInput::Read(uint8_t* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (cur_ == end_ && !Refill()) {
            break;
        }
        size_t k = std::min<size_t>(n - got, size_t(end_ - cur_));
        std::memcpy(p + got, cur_, k);
        cur_ += k;
        got += k;
    }
    return got;
}

void ArchiveInput::Skip(uint64_t n) {
    uint64_t held = uint64_t(end_ - cur_);
    if (n <= held) {
        cur_ += n;
        return;
    }
    // The descriptor already stands after the buffered bytes, so only the remainder is sought:
    // with 100 held, Skip(300) seeks 200 on.
    n -= held;
    cur_ = end_;
    if (fd_ < 0) {
        ended_ = true;
        return;
    }
    if (::lseek(fd_, off_t(n), SEEK_CUR) < 0) {
        throw InputFailure{errno};
    }
}

void ArchiveInput::BeginMember(uint64_t compressedSize, std::function<void(int16_t)> progress) {
    left_ = compressedSize;
    progress_ = ProgressSteps(ProgressSteps::Rule::Reader, compressedSize, std::move(progress));
}

bool ArchiveInput::NextRun(const uint8_t*& p, size_t& n) {
    if (left_ == 0 || (cur_ == end_ && !Refill())) {
        return false;
    }
    // Cut at left_, so the bytes after the member stay in the window for the next Read. A later
    // Refill overwrites a run taken from the file.
    n = size_t(std::min<uint64_t>(left_, uint64_t(end_ - cur_)));
    p = cur_;
    cur_ += n;
    left_ -= n;
    return true;
}

void ArchiveInput::SkipRest() {
    uint64_t n = left_;
    left_ = 0;
    Skip(n);
}

} // namespace ztarc
