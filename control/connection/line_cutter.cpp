/*
 * Splits incoming bytes at LF, using a buffer owned by the caller to carry unfinished text from
 * one chunk to the next.
 */
#include "connection/line_cutter.h"

#include <cstring>

std::vector<std::string> LineCutter::Feed(const char* data, size_t len) {
    std::vector<std::string> lines;
    const void* nul = std::memchr(data, 0, len);
    if (nul)
        len = size_t(static_cast<const char*>(nul) - data);
    for (size_t i = 0; i < len; ++i) {
        const char c = data[i];
        if (c != '\n') {
            // A CR also breaks an LF pair: "a\r\n\r\n" gives "a\r" and "\r".
            skipLf_ = false;
            buf_ += c;
        } else if (skipLf_) {
            skipLf_ = false;
        } else {
            lines.push_back(std::move(buf_));
            buf_.clear();
            // Kept across calls, so a doubled LF split between two chunks still counts once.
            skipLf_ = true;
        }
    }
    return lines;
}

std::optional<std::string> LineCutter::Flush() {
    if (buf_.empty())
        return std::nullopt;
    std::string line = std::move(buf_);
    buf_.clear();
    skipLf_ = false;
    return line;
}

void LineCutter::Reset() {
    buf_.clear();
    skipLf_ = false;
}
