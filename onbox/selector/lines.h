// Whole-line reading from an open file or from memory.
#pragma once

#include "plat.h"

namespace zsel {

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    LineReader(const u8* data, int len) : mem_(data), len_(len) {}
    // Reads the next line up to its LF (or the end) and keeps its first cap - 1 bytes.
    // Returns false at the end of the input; *whole tells whether it all fitted.
    bool next(char* dst, int cap, bool* whole = nullptr);

private:
    int get();
    int fd_ = -1;
    const u8* mem_ = nullptr;
    int len_ = 0;
    int pos_ = 0;
    u8 buf_[512];
    int have_ = 0;
    int at_ = 0;
};

} // namespace zsel
