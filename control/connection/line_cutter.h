// Cuts the telnet input of the box into lines for the status-line parser.
//
// Lines end at LF; the LF is not part of the line, a CR before it stays. One LF that follows
// a line's LF at once is skipped (the box's output doubles some line ends), so "a\n\nb" gives
// "a" and "b" while "a\n\n\nb" gives "a", "" and "b". The cut does not depend on where the
// chunks of the connection happen to end: the text after the last LF is held back and joined
// to the next chunk, and handed on as a line of its own by Flush once the connection has
// been quiet for a moment (prompts and questions end without a LF). Text after a NUL byte in
// a chunk is dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class LineCutter {
public:
    // buffer holds the text after the last LF between calls.
    explicit LineCutter(std::string& buffer) : buf_(buffer) {}

    // Appends a chunk and returns the lines it completes, in order.
    std::vector<std::string> Feed(const char* data, size_t len);
    std::vector<std::string> Feed(const std::string& chunk) {
        return Feed(chunk.data(), chunk.size());
    }
    // The held-back text as a line, if there is any; the buffer is then empty.
    std::optional<std::string> Flush();
    bool HasTail() const { return !buf_.empty(); }
    // Forgets everything held (a new connection).
    void Reset();

private:
    std::string& buf_;
    bool skipLf_ = false; // the last byte seen was the LF that ended a line
};
