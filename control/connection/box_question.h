// Where the box waits for an answer. A question of the box (its login and password questions,
// a shell prompt) is text the box prints without a line end and then waits after; the same
// word inside a finished line (a banner, a message of the day, the echo of a command) asks
// nothing. Both telnet readers, the command channel's and the terminal window's, answer only
// text that ends with the question, blanks after it aside.
#pragma once

#include <string_view>

namespace box {

// text without the blanks, tabs, CRs and LFs at its end.
inline std::string_view TrimLineEnd(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' ||
                     text[n - 1] == '\n'))
        --n;
    return text.substr(0, n);
}

// Whether text ends with question, blanks and line ends after it aside.
inline bool EndsWithQuestion(std::string_view text, std::string_view question) {
    const std::string_view t = TrimLineEnd(text);
    return !question.empty() && t.size() >= question.size() &&
           t.substr(t.size() - question.size()) == question;
}

} // namespace box
