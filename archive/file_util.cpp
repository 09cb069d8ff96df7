/*
 * Creates, fills and publishes files through raw POSIX descriptors. A temporary file is opened by
 * Create, written through its descriptor, and then either committed under the target's name or
 * discarded. An empty temp_ with an open descriptor means the file has no name yet and must be
 * linked, while a non-empty one means a rename or an unlink is still due. The buffered writer only
 * borrows its descriptor and has no destructor to flush it, so Flush must run before the
 * descriptor is closed.
 */
#include "file_util.h"

#include "archive_common.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ztarc {

FileHandle::~FileHandle() {
    Close();
}

bool FileHandle::Close() {
    if (fd_ < 0) {
        return true;
    }
    int r = ::close(fd_);
    // Forgotten even when the close fails: the number may already belong to another open file,
    // which a second close would hit.
    fd_ = -1;
    return r == 0;
}

TempFile::~TempFile() {
    Discard();
}

TempFile::TempFile(TempFile&& other) noexcept
    : target_(std::move(other.target_)), folder_(std::move(other.folder_)),
      temp_(std::move(other.temp_)), fd_(other.fd_) {
    // A moved-from string has no guaranteed value, so it is cleared; otherwise the other object's
    // destructor could unlink the file now owned here.
    other.temp_.clear();
    other.fd_ = -1;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        Discard();
        target_ = std::move(other.target_);
        folder_ = std::move(other.folder_);
        temp_ = std::move(other.temp_);
        fd_ = other.fd_;
        other.temp_.clear();
        other.fd_ = -1;
    }
    return *this;
}

namespace {

// Whether the open files can be named through /proc, which linking an unnamed file needs.
bool CanNameOpenFiles() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

std::string RandomSuffix() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".zt-%012llx.part",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    return suffix;
}

} // namespace

bool TempFile::Create(const std::string& target) {
    Discard();
    target_ = target;
    size_t slash = target.rfind('/');
    // The slash is kept so a suffix can be appended directly: "a/b.txt" gives "a/", and a bare
    // "b.txt" gives an empty folder.
    folder_ = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // An unnamed file first: no name appears in the folder until Commit, and nothing is
    // left behind however the program ends.
    if (CanNameOpenFiles()) {
        fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return true;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = folder_ + RandomSuffix();
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return true;
        }
        // Only a name already taken is worth another draw; other errors go straight to the caller.
        if (errno != EEXIST) {
            temp_.clear();
            return false;
        }
    }
    temp_.clear();
    errno = EEXIST;
    return false;
}

int TempFile::LinkUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // The /proc entry is a symbolic link, so it must be followed to reach the open file. linkat
    // never replaces an existing name, hence the second route below.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno != EEXIST) {
        return errno;
    }
    // The target exists: a name of its own first, then renamed over the target.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = folder_ + RandomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        temp_.clear();
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

void TempFile::SetTime(std::time_t t) {
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = t;
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    ::futimens(fd_, ts); // a file system without times keeps its own
}

int TempFile::Commit(bool durable) {
    int err = 0;
    // EINVAL and EROFS mean that this kind of file cannot be synced, which does not count as a
    // failure.
    if (durable && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        err = errno;
    }
    if (err == 0 && temp_.empty()) {
        err = LinkUnnamed(); // leaves temp_ empty when the file took the target's name
    }
    // Closed even after an earlier error, whose value is kept.
    if (::close(fd_) != 0 && err == 0) {
        err = errno;
    }
    fd_ = -1;
    if (err == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        Discard();
        return err;
    }
    temp_.clear();
    return 0;
}

void TempFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

// The buffer size must be above zero, or Write would never advance.
OutFile::OutFile(int fd, std::string name, size_t bufferSize)
    : fd_(fd), name_(std::move(name)), buf_(bufferSize) {}

void OutFile::Failed(int err) {
    throw EArchiveError(name_ + ": " + IoErrorText(err, false), false);
}

void OutFile::Write(const uint8_t* p, size_t n) {
    while (n > 0) {
        // With 65000 of 65536 bytes filled, a write of 1000 copies 536, flushes, and leaves 464
        // buffered.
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

int WriteFully(int fd, const uint8_t* p, size_t n, int64_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = offset < 0 ? ::write(fd, p + done, n - done)
                               : ::pwrite(fd, p + done, n - done, off_t(offset + int64_t(done)));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return r < 0 ? errno : ENOSPC;
        }
        done += size_t(r);
    }
    return 0;
}

void OutFile::Flush() {
    // Written at pos_ rather than at the descriptor's own position, which pwrite neither uses nor
    // moves.
    if (int err = WriteFully(fd_, buf_.data(), fill_, int64_t(pos_))) {
        Failed(err);
    }
    pos_ += fill_;
    fill_ = 0;
}

void OutFile::WriteAt(uint64_t offset, const uint8_t* p, size_t n) {
    // Older buffered bytes go out first, or a later flush could overwrite these.
    Flush();
    if (int err = WriteFully(fd_, p, n, int64_t(offset))) {
        Failed(err);
    }
}

void OutFile::Seek(uint64_t offset) {
    Flush();
    pos_ = offset;
}

void OutFile::Truncate() {
    // Brings pos_ up to the logical position, so the cut keeps the buffered bytes.
    Flush();
    if (::ftruncate(fd_, off_t(pos_)) != 0) {
        Failed(errno);
    }
}

} // namespace ztarc
