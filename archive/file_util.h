// Small POSIX file helpers of the archive code.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace ztarc {

class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Closes now; false with errno set when the close reports an error.
    bool Close();

private:
    int fd_;
};

// A file written in its target's folder that takes the target's name only by Commit, so a
// reader never sees it half written and a failure leaves the target as it was. It is
// created unnamed where the system allows (else under a temporary name) and linked, or
// renamed over an existing target, at Commit. Without Commit the destructor removes it.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    // Names another target in the same folder.
    void SetTarget(const std::string& target) { target_ = target; }

    // False with errno set when the folder refuses a new file.
    bool Create(const std::string& target);
    int Fd() const { return fd_; }
    // Sets the modification time the file will have.
    void SetTime(std::time_t t);
    // Gives the file the target's name (durable: after flushing the data to disk, so a
    // crash cannot leave an empty file in place of an earlier good one) and closes it.
    // Returns 0, or the errno value of the failure, after which the temporary file is gone.
    int Commit(bool durable);
    // Closes and removes the temporary file.
    void Discard();

private:
    int LinkUnnamed();

    std::string target_, folder_, temp_;
    int fd_ = -1;
};

// Writes all n bytes at offset (at the file position when offset is negative), going on
// after interruptions and short writes. Returns 0, or the errno value of the failure (ENOSPC
// when the system wrote nothing without saying why).
int WriteFully(int fd, const uint8_t* p, size_t n, int64_t offset = -1);

// Buffered writer that knows its position; every failure throws EArchiveError naming the
// file with its input/output message.
class OutFile {
public:
    OutFile(int fd, std::string name, size_t bufferSize = 65536);
    void Write(const uint8_t* p, size_t n);
    uint64_t Position() const { return pos_ + fill_; }
    void Flush();
    // Writes bytes at an earlier position; the current position stays.
    void WriteAt(uint64_t offset, const uint8_t* p, size_t n);
    // Moves the position (flushing first).
    void Seek(uint64_t offset);
    // Cuts the file at the current position.
    void Truncate();

private:
    [[noreturn]] void Failed(int err);
    int fd_;
    std::string name_;
    std::vector<uint8_t> buf_;
    size_t fill_ = 0;
    uint64_t pos_ = 0;
};

} // namespace ztarc
